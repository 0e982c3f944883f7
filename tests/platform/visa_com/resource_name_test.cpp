/*
 * Checks two parsers of resource names: ParseTcpipSocketName, which takes a TCPIP socket name
 * apart into board, host and port, and ClassifyResourceName, which gives the interface type and
 * the resource class. Each has a table of cases and a parameterized test that runs once per row.
 * In both tests a refused name must come back as an empty optional together with a problem text. A
 * separate test turns parsed addresses back into text.
 */
#include "visa_com/resource_name.h"

#include <gtest/gtest.h>

#include "support/printers.h"
#include "visa_com/visa_com.h"

namespace {

using support::PrintTo;  // the table cases print as their names

// One row of the table. Where valid is false, board, host and port are not compared.
struct SocketNameCase {
  const char* label;
  const char* name;
  bool valid;
  SHORT board;
  const char* host;
  uint16_t port;
};

// A bare IPv6 host contains the field separator itself, so the host is all that lies between the
// first separator and the one before the port: TCPIP::::1::5025::SOCKET gives ::1. In EmptyHost
// the same cut leaves nothing, since 5025 is the port. The limits are tried from both sides: board
// 32767, the largest SHORT, passes and 32768 fails; port 65535 passes, 0 and 65536 fail.
constexpr SocketNameCase kSocketNames[] = {
    {"NoBoard", "TCPIP::127.0.0.1::5025::SOCKET", true, 0, "127.0.0.1", 5025},
    {"BoardAndLowerCase", "tcpip3::localhost::5025::socket", true, 3, "localhost", 5025},
    {"MixedCase", "TcpIp0::Meter-1.lab_net::80::Socket", true, 0, "Meter-1.lab_net", 80},
    {"BracketedIpv6", "TCPIP0::[::1]::5025::SOCKET", true, 0, "::1", 5025},
    {"BareIpv6", "TCPIP::::1::5025::SOCKET", true, 0, "::1", 5025},
    {"BareIpv6WithGroups", "TCPIP1::fe80::1::65535::SOCKET", true, 1, "fe80::1", 65535},
    {"HighestBoard", "TCPIP32767::h::1::SOCKET", true, 32767, "h", 1},
    {"NoPort", "TCPIP0::127.0.0.1::SOCKET", false, 0, "", 0},
    {"PortZero", "TCPIP0::127.0.0.1::0::SOCKET", false, 0, "", 0},
    {"PortTooLarge", "TCPIP0::127.0.0.1::65536::SOCKET", false, 0, "", 0},
    {"PortNotANumber", "TCPIP0::127.0.0.1::50a5::SOCKET", false, 0, "", 0},
    {"PortSigned", "TCPIP0::127.0.0.1::+5025::SOCKET", false, 0, "", 0},
    {"EmptyHost", "TCPIP0::::5025::SOCKET", false, 0, "", 0},
    {"HostWithBlank", "TCPIP0::my host::5025::SOCKET", false, 0, "", 0},
    {"BadIpv4", "TCPIP0::127.0.0.256::5025::SOCKET", false, 0, "", 0},
    {"BracketedIpv4", "TCPIP0::[127.0.0.1]::5025::SOCKET", false, 0, "", 0},
    {"UnclosedBracket", "TCPIP0::[::1::5025::SOCKET", false, 0, "", 0},
    {"BadIpv6", "TCPIP0::fe80:::1::5025::SOCKET", false, 0, "", 0},
    {"BoardTooLarge", "TCPIP32768::h::5025::SOCKET", false, 0, "", 0},
    {"BoardNotANumber", "TCPIPx::h::5025::SOCKET", false, 0, "", 0},
    {"LeadingBlank", " TCPIP0::h::5025::SOCKET", false, 0, "", 0},
    {"TrailingSeparator", "TCPIP0::h::5025::SOCKET::", false, 0, "", 0},
    {"OtherClass", "TCPIP0::h::5025::SOCKETS", false, 0, "", 0},
    {"InstrName", "TCPIP0::h::inst0::INSTR", false, 0, "", 0},
    {"Empty", "", false, 0, "", 0},
    {"SuffixOnly", "TCPIP::SOCKET", false, 0, "", 0},
};

class TcpipSocketNames : public ::testing::TestWithParam<SocketNameCase> {};

TEST_P(TcpipSocketNames, ParseWholeNames) {
  const SocketNameCase& c = GetParam();
  std::string problem;
  const std::optional<TcpipSocketAddress> address = ParseTcpipSocketName(c.name, &problem);
  // ASSERT rather than EXPECT, because address is dereferenced below. A valid name that was
  // refused ends the test here and prints the parser's reason.
  ASSERT_EQ(address.has_value(), c.valid) << problem;
  if (!c.valid) {
    EXPECT_FALSE(problem.empty());
    return;
  }
  EXPECT_EQ(address->board, c.board);
  EXPECT_EQ(address->host, c.host);
  EXPECT_EQ(address->port, c.port);
}

// The label becomes part of the test's name, so it must be unique within its table and consist of
// characters gtest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, TcpipSocketNames, ::testing::ValuesIn(kSocketNames),
                         [](const auto& info) { return std::string(info.param.label); });

// Lower case, a missing board and a bare IPv6 host are all normalized in the canonical name. The
// brackets keep the host's colons apart from the port, as in [::1]:5025; an IPv4 host stays
// without them.
TEST(TcpipSocketAddress, CanonicalNameAndPeerBracketIpv6) {
  std::string problem;
  const auto ipv6 = ParseTcpipSocketName("tcpip::::1::5025::socket", &problem);
  ASSERT_TRUE(ipv6);
  EXPECT_EQ(ipv6->CanonicalName(), "TCPIP0::[::1]::5025::SOCKET");
  EXPECT_EQ(ipv6->Peer(), "[::1]:5025");
  const auto ipv4 = ParseTcpipSocketName("TCPIP2::127.0.0.2::80::SOCKET", &problem);
  ASSERT_TRUE(ipv4);
  EXPECT_EQ(ipv4->CanonicalName(), "TCPIP2::127.0.0.2::80::SOCKET");
  EXPECT_EQ(ipv4->Peer(), "127.0.0.2:80");
}

// One row of the second table; resourceClass is compared only when type is not 0.
struct KindCase {
  const char* label;
  const char* name;
  SHORT type;  // 0: not a resource name
  const char* resourceClass;
};

// A TCPIP name without a class field counts as INSTR, and the class is expected in upper case, so
// raw gives RAW. GPIB-VXI0 must not be taken for GPIB, although it begins with that word.
constexpr KindCase kKinds[] = {
    {"TcpipSocket", "TCPIP0::127.0.0.1::5025::SOCKET", visa::kInterfaceTcpip, "SOCKET"},
    {"TcpipInstr", "TCPIP0::127.0.0.1::inst0::INSTR", visa::kInterfaceTcpip, "INSTR"},
    {"TcpipWithoutClass", "tcpip::127.0.0.1", visa::kInterfaceTcpip, "INSTR"},
    {"Gpib", "GPIB0::22::INSTR", visa::kInterfaceGpib, "INSTR"},
    {"GpibVxi", "GPIB-VXI0::1::INSTR", visa::kInterfaceGpibVxi, "INSTR"},
    {"UsbRaw", "usb0::0x1234::0x5678::SN1::raw", visa::kInterfaceUsb, "RAW"},
    {"Serial", "ASRL1::INSTR", visa::kInterfaceAsrl, "INSTR"},
    {"Pxi", "PXI0::3-18::INSTR", visa::kInterfacePxi, "INSTR"},
    {"Vxi", "VXI0::1::INSTR", visa::kInterfaceVxi, "INSTR"},
    {"UnknownWord", "FOO0::1::INSTR", 0, ""},
    {"NoSeparator", "GPIB0", 0, ""},
    {"LetterAfterWord", "USBX::1::INSTR", 0, ""},
    {"NothingAfterSeparator", "GPIB0::", 0, ""},
    {"Empty", "", 0, ""},
};

class ResourceKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ResourceKinds, ClassifyByInterfaceWordAndLastField) {
  const KindCase& c = GetParam();
  std::string problem;
  const std::optional<ResourceKind> kind = ClassifyResourceName(c.name, &problem);
  // Type 0 marks a name that must be refused, which works only while no interface constant used in
  // the table is 0.
  ASSERT_EQ(kind.has_value(), c.type != 0) << problem;
  if (!kind) {
    EXPECT_FALSE(problem.empty());
    return;
  }
  EXPECT_EQ(kind->interfaceType, c.type);
  EXPECT_EQ(kind->resourceClass, c.resourceClass);
}

INSTANTIATE_TEST_SUITE_P(Table, ResourceKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
