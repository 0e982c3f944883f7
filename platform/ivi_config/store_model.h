// What a configuration store file holds, as the reader leaves it: plain values, references by name. Texts
// are UTF-16, as the server hands them out.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ivi_config {

struct DataComponent;
using DataComponents = std::vector<DataComponent>;
// A structure's members, or the value of a String, Integer, Real or Boolean component, in the order of
// kDataComponentTypes.
using DataValue = std::variant<DataComponents, std::u16string, int32_t, double, bool>;
inline constexpr const char16_t* kDataComponentTypes[] = {u"Structure", u"String", u"Integer", u"Real", u"Boolean"};

struct DataComponent {
  std::u16string name;
  DataValue value;
};

struct VirtualRange {
  int32_t min = 0;
  int32_t max = 0;
  int32_t startingPhysicalIndex = 0;
};

struct VirtualName {
  std::u16string name;
  std::u16string mapTo;
  std::vector<VirtualRange> ranges;
};

struct NamePair {
  std::u16string key;
  std::u16string value;
};

struct HardwareAsset {
  std::u16string name;
  std::u16string ioResourceDescriptor;
  DataComponents dataComponents;
};

struct SoftwareModule {
  std::u16string name;
  DataComponents dataComponents;
  std::vector<NamePair> namePairs;
};

struct DriverSession {
  std::u16string name;
  std::u16string hardwareAsset;   // a hardware asset's name; empty for none
  std::u16string softwareModule;  // a software module's name; empty for none
  std::vector<VirtualName> virtualNames;
  DataComponents dataComponents;
  bool cache = true;
  bool interchangeCheck = false;
  bool queryInstrStatus = false;
  bool rangeCheck = true;
  bool recordCoercions = false;
  bool simulate = false;
  std::u16string driverSetup;
};

struct LogicalName {
  std::u16string name;
  std::u16string session;  // a driver session's name
};

// Every name is unique in its list, every reference names an item that is there, and no logical name is
// also a session's name.
struct Store {
  std::vector<DriverSession> driverSessions;
  std::vector<HardwareAsset> hardwareAssets;
  std::vector<SoftwareModule> softwareModules;
  std::vector<LogicalName> logicalNames;
};

// The item of the list with that name, or null.
template <class Item>
const Item* FindByName(const std::vector<Item>& items, std::u16string_view name) {
  for (const Item& item : items)
    if (item.name == name) return &item;
  return nullptr;
}

// The driver session of that name, or the one the logical name of that name refers to; null for neither.
const DriverSession* FindDriverSession(const Store& store, std::u16string_view name);

}  // namespace ivi_config
