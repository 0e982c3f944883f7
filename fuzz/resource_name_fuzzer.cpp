// libFuzzer target of the VISA resource-name parser: the input is a resource name. A name read as a TCPIP
// SOCKET address must read back the same from its canonical form, and a refused one must say why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "visa_com/resource_name.h"
#include "visa_com/visa_com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  std::string kindProblem;
  const auto kind = ClassifyResourceName(name, &kindProblem);
  FuzzCheck(kind || !kindProblem.empty(), "a name that is no resource name has a reason");
  std::string problem;
  const auto address = ParseTcpipSocketName(name, &problem);
  if (!address) {
    FuzzCheck(!problem.empty(), "a refused name has a reason");
    return 0;
  }
  FuzzCheck(kind && kind->interfaceType == visa::kInterfaceTcpip && kind->resourceClass == "SOCKET",
            "a TCPIP SOCKET address is classified as one");
  FuzzCheck(!address->host.empty() && address->port != 0, "an address has a host and a port");
  const auto again = ParseTcpipSocketName(address->CanonicalName(), &problem);
  FuzzCheck(again && again->board == address->board && again->host == address->host && again->port == address->port,
            "the canonical name reads back as the same address");
  return 0;
}
