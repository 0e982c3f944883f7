/*
 * The base answer keeps a model's existing table over its family's.
 */
#include "core/enum_command.h"

bool CModelBasedType::DefersTo(const CModelBasedType*) const { return true; }
