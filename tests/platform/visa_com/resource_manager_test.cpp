/*
 * Tests how resource names are turned into open sessions and how failures to do so are told. Open
 * creates a manager, opens the name and collects status, session and error text in one result,
 * which the tests then inspect. Successful cases connect to a listener on the loopback address;
 * the others use malformed names, interfaces that are not available, a port that refuses and a
 * listener that no longer answers. A listener has to live as long as the test connects to it.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "comrt/class_table.h"
#include "support/hang_bound.h"
#include "support/printers.h"
#include "support/taken_error.h"
#include "test_peer.h"
#include "visa_com/visa_com.h"

namespace {

using support::PrintTo;  // the table cases print as their names

// A failed creation is recorded as a test failure, but the function still returns, with an empty
// pointer. Callers have to check it before use.
CComPtr<IResourceManager> CreateResourceManager(REFCLSID clsid = CLSID_ResourceManager) {
  CComPtr<IResourceManager> manager;
  EXPECT_EQ(
      Status{CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IResourceManager::iid, reinterpret_cast<void**>(&manager))},
      Status{S_OK});
  return manager;
}

struct OpenResult {
  Status status;
  CComPtr<IVisaSession> session;
  std::string errorText;
};

OpenResult Open(const std::string& resourceName, LONG openTimeout = 2000, LONG mode = visa::kNoLock) {
  // Starts as a failure so that giving up on the manager cannot be mistaken for a successful open.
  OpenResult result{{E_FAIL}, {}, {}};
  CComPtr<IResourceManager> manager = CreateResourceManager();
  if (!manager) return result;
  result.status.value = manager->Open(CComBSTR(resourceName), mode, openTimeout, CComBSTR(""), &result.session);
  // Taken right after the call, while the pending error still belongs to it. The text is collected
  // after a success too, so the tests can print it without a further call.
  result.errorText = TakeError().description;
  return result;
}

// The name getters share one signature, so the one to call is passed as a member pointer.
std::string Text(IVisaSession* session, HRESULT (IVisaSession::*getter)(BSTR*)) {
  CComBSTR text;
  EXPECT_EQ(Status{(session->*getter)(&text)}, Status{S_OK});
  return text.ToAnsi();
}

TEST(ResourceManager, OpensThroughEitherClassId) {
  TestListener listener;
  ASSERT_TRUE(listener.listening());
  for (const CLSID& clsid : {CLSID_ResourceManager, CLSID_ResourceManagerAlternate}) {
    SCOPED_TRACE(GuidToString(clsid));
    CComPtr<IResourceManager> manager = CreateResourceManager(clsid);
    ASSERT_TRUE(manager);
    CComPtr<IVisaSession> session;
    // Passes null for the last text argument where the Open helper passes an empty string, so both
    // forms have to be accepted.
    ASSERT_EQ(Status{manager->Open(CComBSTR(listener.ResourceName()), visa::kNoLock, 2000, nullptr, &session)},
              Status{S_OK});
    EXPECT_EQ(Status{session->Close()}, Status{S_OK});
  }
}

TEST(ResourceManager, SessionTellsItsResource) {
  TestListener listener;
  ASSERT_TRUE(listener.listening());
  const std::string port = std::to_string(listener.port());
  // Given in lower case on purpose: the session reports its name in upper case, with host and port
  // unchanged.
  OpenResult opened = Open("tcpip4::127.0.0.1::" + port + "::socket");
  ASSERT_EQ(opened.status, Status{S_OK}) << opened.errorText;
  IVisaSession* session = opened.session;
  EXPECT_EQ(Text(session, &IVisaSession::get_ResourceName), "TCPIP4::127.0.0.1::" + port + "::SOCKET");
  EXPECT_EQ(Text(session, &IVisaSession::get_ResourceClass), "SOCKET");
  EXPECT_EQ(Text(session, &IVisaSession::get_HardwareInterfaceName), "TCPIP4");
  SHORT type = 0, number = 0;
  EXPECT_EQ(Status{session->get_HardwareInterfaceType(&type)}, Status{S_OK});
  EXPECT_EQ(type, visa::kInterfaceTcpip);
  EXPECT_EQ(Status{session->get_HardwareInterfaceNumber(&number)}, Status{S_OK});
  // The number comes from the name: "TCPIP4" is split into the interface type and board 4.
  EXPECT_EQ(number, 4);
  LONG timeout = 0;
  EXPECT_EQ(Status{session->get_Timeout(&timeout)}, Status{S_OK});
  EXPECT_EQ(timeout, 2000);
}

TEST(ResourceManager, OpensHostNamesAndIpv6Literals) {
  TestListener ipv4;
  ASSERT_TRUE(ipv4.listening());
  OpenResult byName = Open("TCPIP::localhost::" + std::to_string(ipv4.port()) + "::SOCKET");
  EXPECT_EQ(byName.status, Status{S_OK}) << byName.errorText;

  TestListener ipv6("::1");
  // Not every machine has IPv6 on its loopback interface. The host name part above has already
  // been checked by then.
  if (!ipv6.listening()) GTEST_SKIP() << "no IPv6 loopback here";
  // The bare form puts the separator inside the host, as in "TCPIP0::::1::<port>::SOCKET", so the
  // name cannot simply be split at "::". Both forms come back with brackets.
  for (const char* host : {"[::1]", "::1"}) {
    OpenResult opened = Open(std::string("TCPIP0::") + host + "::" + std::to_string(ipv6.port()) + "::SOCKET");
    ASSERT_EQ(opened.status, Status{S_OK}) << opened.errorText;
    EXPECT_EQ(Text(opened.session, &IVisaSession::get_ResourceName),
              "TCPIP0::[::1]::" + std::to_string(ipv6.port()) + "::SOCKET");
  }
}

TEST(ResourceManager, SessionOffersOnlyItsInterfaces) {
  TestListener listener;
  OpenResult opened = Open(listener.ResourceName());
  ASSERT_EQ(opened.status, Status{S_OK}) << opened.errorText;
  for (const IID& iid : {IUnknown::iid, IVisaSession::iid, IMessage::iid, IEventManager::iid, IMessageInput::iid}) {
    // Declared inside the loop so that the reference from QueryInterface is released before the
    // next interface is asked for.
    CComPtr<IUnknown> face;
    EXPECT_EQ(Status{opened.session->QueryInterface(iid, reinterpret_cast<void**>(&face))}, Status{S_OK});
    EXPECT_TRUE(face);
  }
  for (const IID& iid : {IAsyncMessage::iid, IRegister::iid, ISharedRegister::iid, IFormattedIO488::iid}) {
    SCOPED_TRACE(GuidToString(iid));
    // Starts as a non-null pointer, so the refusal must set it to null itself. A plain pointer is
    // used because this value may not be released.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(Status{opened.session->QueryInterface(iid, &face)}, Status{E_NOINTERFACE});
    EXPECT_EQ(face, nullptr);
  }
}

struct RefusedNameCase {
  const char* label;
  const char* name;
  HRESULT status;
  // Only has to occur somewhere in the error text, so a row can check the part that matters to it.
  const char* textPart;
};

// Two outcomes are kept apart. A well-formed name for an interface that cannot be reached here
// gives kErrorResourceNotFound, while a name that breaks the naming rules gives
// kErrorInvalidResourceName and a text that points at the faulty part. Port 99999, for example, is
// quoted as outside 1 to 65535.
constexpr RefusedNameCase kRefusedNames[] = {
    {"Gpib", "GPIB0::22::INSTR", visa::kErrorResourceNotFound, "GPIB INSTR resources are not available on this system"},
    {"Usb", "USB0::0x1AB1::0x0588::DS1ED1::INSTR", visa::kErrorResourceNotFound,
     "USB INSTR resources are not available on this system"},
    {"Serial", "ASRL1::INSTR", visa::kErrorResourceNotFound, "ASRL INSTR resources are not available on this system"},
    {"TcpipInstr", "TCPIP0::127.0.0.1::inst0::INSTR", visa::kErrorResourceNotFound,
     "TCPIP INSTR resources are not available on this system"},
    {"Vxi", "VXI0::1::INSTR", visa::kErrorResourceNotFound, "VXI INSTR resources are not available on this system"},
    {"NotAName", "meter", visa::kErrorInvalidResourceName, "\"meter\" is not a VISA resource name"},
    {"BadPort", "TCPIP0::127.0.0.1::0::SOCKET", visa::kErrorInvalidResourceName, "the port must be a number"},
    // A name that is refused says which part is wrong.
    {"HostAndPort", "127.0.0.1:5025", visa::kErrorInvalidResourceName,
     "\"127.0.0.1:5025\" is not a VISA resource name: it has no \"::\" between its parts."},
    {"EmptyName", "", visa::kErrorInvalidResourceName, "\"\" is not a VISA resource name: the name is empty."},
    {"UnknownInterface", "FOO0::1::INSTR", visa::kErrorInvalidResourceName,
     "its first part, \"FOO0\", is no interface (TCPIP, GPIB, GPIB-VXI, ASRL, VXI, PXI or USB) with an optional "
     "board number."},
    {"NothingAfterSeparator", "GPIB0::", visa::kErrorInvalidResourceName, ": nothing follows \"::\"."},
    {"PortOutOfRange", "TCPIP0::127.0.0.1::99999::SOCKET", visa::kErrorInvalidResourceName,
     ": the port must be a number from 1 to 65535, not \"99999\"."},
    {"NoHost", "TCPIP0::::5025::SOCKET", visa::kErrorInvalidResourceName, ": the host is missing."},
    {"BadHost", "TCPIP0::my host::5025::SOCKET", visa::kErrorInvalidResourceName,
     ": \"my host\" is not a host name or an IP address."},
};

class RefusedNames : public ::testing::TestWithParam<RefusedNameCase> {};

TEST_P(RefusedNames, FailWithAnErrorObject) {
  const RefusedNameCase& c = GetParam();
  OpenResult opened = Open(c.name);
  EXPECT_EQ(opened.status, Status{c.status});
  EXPECT_FALSE(opened.session);
  EXPECT_NE(opened.errorText.find(c.textPart), std::string::npos) << opened.errorText;
  // Every name that is refused as such shows the form of a socket resource.
  if (c.status == visa::kErrorInvalidResourceName) {
    // The hint closes the message, after the specific reason. Names refused with the other status
    // do not need it, since their form was right.
    EXPECT_TRUE(opened.errorText.ends_with(
        ". A socket resource is named TCPIP0::<host>::<port>::SOCKET, as in TCPIP0::127.0.0.1::5025::SOCKET."))
        << opened.errorText;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedNames, ::testing::ValuesIn(kRefusedNames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ResourceManager, RefusedConnectionTellsAddressAndReason) {
  // Kept alive during the test so that the port goes on refusing connections.
  RefusingPort refusing;
  const std::string port = std::to_string(refusing.port());
  OpenResult opened = Open("TCPIP0::127.0.0.1::" + port + "::SOCKET");
  EXPECT_EQ(opened.status, Status{visa::kErrorResourceNotFound});
  EXPECT_NE(opened.errorText.find("127.0.0.1:" + port), std::string::npos) << opened.errorText;
  // The system's own wording is expected, so the reason is compared through strerror.
  EXPECT_NE(opened.errorText.find(std::strerror(ECONNREFUSED)), std::string::npos) << opened.errorText;
}

TEST(ResourceManager, OpenTimeoutBoundsAConnectionThatGetsNoAnswer) {
  // Once the listener's accept queue is full, new connections get no answer.
  TestListener listener("127.0.0.1", 0);
  ASSERT_TRUE(listener.listening());
  std::vector<int> fillers;
  bool queueFull = false;
  // How many connections fit into the queue is up to the system, so fillers are added until one
  // gets no answer, with at most 8 tries.
  for (int i = 0; i < 8 && !queueFull; ++i) {
    // Non-blocking, so connect returns at once and the poll below can decide whether the
    // connection came about.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd entry{fd, POLLOUT, 0};
    // A socket becomes writable once its connection is made or has failed. No event within 200 ms
    // means that this attempt went unanswered and the queue is full.
    queueFull = ::poll(&entry, 1, 200) == 0;
    fillers.push_back(fd);
  }
  ASSERT_TRUE(queueFull);

  constexpr LONG kOpenTimeout = 300;
  const auto start = std::chrono::steady_clock::now();
  OpenResult opened = Open(listener.ResourceName(), kOpenTimeout);
  const int64_t elapsed = ElapsedMs(start);
  // Closed only after the measured open, because the fillers are what keeps the queue full.
  for (const int fd : fillers) ::close(fd);
  // No answer is a timeout, whereas a refused connection is reported as a resource that was not
  // found.
  EXPECT_EQ(opened.status, Status{visa::kErrorTimeout});
  EXPECT_GE(elapsed, kOpenTimeout);
  EXPECT_LT(elapsed, HangBound(kOpenTimeout));
  EXPECT_NE(opened.errorText.find("127.0.0.1:" + std::to_string(listener.port())), std::string::npos)
      << opened.errorText;
}

TEST(ResourceManager, LockingAccessModesAreRefused) {
  TestListener listener;
  // The listener would accept a connection, so the refusal is due to the access mode alone.
  for (const LONG mode : {visa::kExclusiveLock, visa::kSharedLock}) {
    OpenResult opened = Open(listener.ResourceName(), 2000, mode);
    EXPECT_EQ(opened.status, Status{visa::kErrorOperationNotSupported});
    EXPECT_NE(opened.errorText.find("locking"), std::string::npos) << opened.errorText;
  }
}

}  // namespace
