// The registry entries of the library: the application's and the Quvelle class's, written for all users
// (the machine hive) or for the calling user, and removed again.
#pragma once

#include "comrt/types.h"

// Writes every entry in one replacement of the hive's file.
HRESULT RegisterServer(bool perUser);
// Removes every entry that is there; entries already absent are no failure.
HRESULT UnregisterServer(bool perUser);
