// The meter's words for the driver's enumerations, chosen by the running method's qualified name (the
// method key, compared without regard to case): a method has the words of each enumeration that its
// command or reply names, in double quotes when its row says so; the empty key (no running method) has
// the plain words of every enumeration. Every table serves every model.
#pragma once

#include <string_view>

#include "core/enum_command.h"
#include "quvelle/quvelle_enums.h"

// The converter of T for the method key; null when T has no words in that method. short stands for
// VARIANT_BOOL, which has words in every method.
template <class T>
CEnumCommandConverter<T>* GetEnumCommandConverter(std::string_view methodKey);
template <>
CEnumCommandConverter<QuvelleFunctionEnum>* GetEnumCommandConverter(std::string_view methodKey);
template <>
CEnumCommandConverter<QuvelleTriggerSourceEnum>* GetEnumCommandConverter(std::string_view methodKey);
template <>
CEnumCommandConverter<short>* GetEnumCommandConverter(std::string_view methodKey);

// The converter of an enumeration named in a format ("QuvelleFunctionEnum", "VARIANT_BOOL"; any letter
// case) for the method key; null for any enumeration without words here.
IEnumCommandConverter* FindEnumCommandConverter(std::string_view enumName, std::string_view methodKey);
