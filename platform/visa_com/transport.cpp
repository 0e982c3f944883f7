/*
 * Opens a resource by classifying its name, taking the first table row that fits and handing the
 * whole name to that row's open function, which parses it again in full. Rows without an open
 * function supply the reason for the error instead. The optional Transport operations get default
 * bodies here that throw, so a transport overrides just those it can do.
 */
#include "visa_com/transport.h"

#include <array>

#include "comrt/exception.h"
#include "visa_com/resource_name.h"
#include "visa_com/tcpip_socket_transport.h"
#include "visa_com/visa_com.h"

namespace {

// One kind of resource, by interface and class (an empty class stands for every class of the interface):
// how to open it, or why this system cannot.
struct TransportEntry {
  SHORT interfaceType;
  std::string_view resourceClass;
  // Null when this system cannot open the resource; unavailableReason then says why, as a clause
  // that fits between parentheses.
  std::unique_ptr<Transport> (*open)(std::string_view resourceName, const Timeout& openTimeout);
  std::string_view unavailableReason;
};

// Order matters: the SOCKET row must stand before the TCPIP row with the empty class, which would
// otherwise match socket names first and refuse them.
constexpr std::array<TransportEntry, 8> kTransports{{
    {visa::kInterfaceTcpip, "SOCKET", OpenTcpipSocket, {}},
    {visa::kInterfaceTcpip,
     {},
     nullptr,
     "the VXI-11 and HiSLIP protocols are not built in; a raw socket, TCPIP[board]::host::port::SOCKET, is"},
    {visa::kInterfaceGpib, {}, nullptr, "there is no GPIB interface support"},
    {visa::kInterfaceGpibVxi, {}, nullptr, "there is no GPIB-VXI interface support"},
    {visa::kInterfaceVxi, {}, nullptr, "there is no VXI interface support"},
    {visa::kInterfaceAsrl, {}, nullptr, "there is no serial port support"},
    {visa::kInterfacePxi, {}, nullptr, "there is no PXI interface support"},
    {visa::kInterfaceUsb, {}, nullptr, "there is no USB instrument support"},
}};

// Every interface word that ClassifyResourceName knows has a row with an empty class here, so null
// is left for an interface added there but not here.
const TransportEntry* FindTransport(const ResourceKind& kind) {
  for (const TransportEntry& entry : kTransports) {
    if (entry.interfaceType == kind.interfaceType &&
        (entry.resourceClass.empty() || entry.resourceClass == kind.resourceClass))
      return &entry;
  }
  return nullptr;
}

}  // namespace

// NotSupported does not return, so no status value is needed.
SHORT Transport::ReadStatusByte(const Deadline&) { NotSupported("Reading the status byte"); }

void Transport::AssertTrigger(LONG, const Deadline&) { NotSupported("Asserting a trigger"); }

void Transport::NotSupported(std::string_view operation) const {
  AtlThrow(visa::kErrorOperationNotSupported, std::string(operation) + " is not available on " + identity_.name + " (" +
                                                  identity_.resourceClass + " resource).");
}

std::unique_ptr<Transport> OpenTransport(std::string_view resourceName, const Timeout& openTimeout) {
  std::string problem;
  const std::optional<ResourceKind> kind = ClassifyResourceName(resourceName, &problem);
  if (!kind) AtlThrow(visa::kErrorInvalidResourceName, InvalidResourceNameText(resourceName, problem));
  const TransportEntry* entry = FindTransport(*kind);
  // For "GPIB0::22::INSTR" the text says that GPIB INSTR resources are not available on this
  // system (there is no GPIB interface support).
  if (!entry || !entry->open) {
    AtlThrow(visa::kErrorResourceNotFound, "Cannot open \"" + std::string(resourceName) + "\": " + kind->interfaceWord + " " +
                                               kind->resourceClass + " resources are not available on this system (" +
                                               std::string(entry ? entry->unavailableReason : "no support for them") +
                                               ").");
  }
  // Can still throw for the name itself: "TCPIP0::host::99999::SOCKET" classifies as a socket, but
  // its port is out of range.
  return entry->open(resourceName, openTimeout);
}
