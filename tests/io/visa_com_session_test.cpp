// Opening and closing the VISA-COM session, its failures, and direct I/O.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

#include "comrt/variant.h"
#include "session_fixture.h"
#include "visa_com/visa_com.h"

namespace {

using OpenTest = SessionTest;

TEST_F(OpenTest, SocketGetsLineSettingsAndCloseReleasesEverything) {
  // The fixture has opened the session by the time the test body runs.
  EXPECT_TRUE(session.IsOpen());
  BYTE termChar = 0;
  bool termCharOn = false;
  bool sendEnd = false;
  EXPECT_HR(S_OK, session.GetTerminationCharacter(&termChar));
  EXPECT_HR(S_OK, session.GetTerminationCharacterEnabled(&termCharOn));
  EXPECT_HR(S_OK, session.GetSendEndEnabled(&sendEnd));
  // These values were not set by the test; they come from the set-up the session makes for a
  // socket when it opens.
  EXPECT_EQ('\n', termChar);
  EXPECT_TRUE(termCharOn);
  EXPECT_TRUE(sendEnd);
  CComPtr<IFormattedIO488> formatted;
  EXPECT_HR(S_OK, session.GetIFormattedIO488Pointer(&formatted));
  EXPECT_NE(nullptr, formatted.get());
  // Gives up the test's own reference before Close, so that it cannot keep the object alive. It
  // also leaves the pointer empty for its second use as an output.
  formatted.Release();

  EXPECT_HR(S_OK, session.Close());
  EXPECT_FALSE(session.IsOpen());
  EXPECT_TRUE(instrument.WaitForDisconnect());
  // After Close this getter answers S_FALSE with a null pointer, so a caller that tests with
  // SUCCEEDED still has to look at the pointer.
  EXPECT_HR(S_FALSE, session.GetIFormattedIO488Pointer(&formatted));
  EXPECT_EQ(nullptr, formatted.get());

  // The same session object can be opened again after Close; nothing from the first connection may
  // stand in the way.
  ASSERT_HR(S_OK, OpenSession(instrument.ResourceName()));
  std::string identity;
  // The scripted reply ends with a line feed, which the string query takes as the end of the
  // message and leaves out of its result.
  instrument.SetReply("*IDN?", "Quvelle,Q1,0,1.0\n");
  EXPECT_HR(S_OK, session.QueryStringNoPoll("*IDN?", &identity, kKeepTimeout));
  EXPECT_EQ("Quvelle,Q1,0,1.0", identity);
}

// A port nothing listens on: bound, then released.
uint16_t ClosedPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialised, so the port is 0 and bind lets the system choose a free one. getsockname
  // then overwrites the structure with the port chosen.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  // sin_port is in network byte order, while the resource name needs the number in host order.
  return ntohs(address.sin_port);
}

class OpenFailureTest : public SessionTest {
 protected:
  // Deliberately empty: the base fixture would open the session, and these tests need it closed so
  // they can make the failing Open themselves.
  void SetUp() override {}
};

TEST_F(OpenFailureTest, RefusedConnectionIsAnIoErrorWithTheSystemsReason) {
  const std::string port = std::to_string(ClosedPort());
  EXPECT_HR(kIoError, OpenSession("TCPIP0::127.0.0.1::" + port + "::SOCKET"));
  // Taken once into a variable, because three parts of the same description are checked: the
  // address, the system's reason and the general text.
  const std::string description = TakeError().description;
  EXPECT_NE(std::string::npos, description.find("127.0.0.1:" + port)) << description;
  EXPECT_NE(std::string::npos, description.find(std::strerror(ECONNREFUSED))) << description;
  EXPECT_NE(std::string::npos, description.find("Failed to open VISA resource.")) << description;

  // Nothing of the failed open is kept.
  EXPECT_FALSE(session.IsOpen());
  CComPtr<IMessage> message;
  // For a session that is not open this getter returns S_OK with null, unlike
  // GetIFormattedIO488Pointer, which returns S_FALSE.
  EXPECT_HR(S_OK, session.GetIMessagePointer(&message));
  EXPECT_EQ(nullptr, message.get());
  EXPECT_HR(kNotConnected, session.WriteString("*CLS", true, kKeepTimeout));
}

TEST_F(OpenFailureTest, ResourceKindsThatCannotBeOpened) {
  // A name that cannot be understood, by its prefix or by a port that is not a number, gives
  // kUnknownResource. The GPIB name is well formed but cannot be opened here, so it counts as an
  // I/O error.
  const struct {
    const char* resource;
    HRESULT status;
  } cases[] = {
      {"FOO0::1::INSTR", kUnknownResource},
      {"TCPIP0::127.0.0.1::port::SOCKET", kUnknownResource},
      {"GPIB0::22::INSTR", kIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    EXPECT_HR(c.status, OpenSession(c.resource));
    // The expected fragment follows from the status: the I/O error has to mention GPIB, the others
    // the resource.
    EXPECT_NE(std::string::npos, TakeError().description.find(c.status == kIoError ? "GPIB" : "resource"));
    EXPECT_FALSE(session.IsOpen());
  }
}

TEST_F(OpenFailureTest, MissingDriverInterfacesAreRefusedBeforeAnything) {
  // Each call leaves out one interface and passes the other two. The status is the plain E_POINTER
  // and not kNullPointer, which the operations on an open session use.
  EXPECT_HR(E_POINTER, session.Open(instrument.ResourceName(), nullptr, &reporter, &formatter));
  EXPECT_HR(E_POINTER, session.Open(instrument.ResourceName(), &poller, nullptr, &formatter));
  EXPECT_HR(E_POINTER, session.Open(instrument.ResourceName(), &poller, &reporter, nullptr));
  EXPECT_FALSE(session.IsOpen());
}

// Every operation that needs the connection, on a session without one.
void ExpectNotConnected(CVisaComSession& session) {
  std::string text;
  double number = 0;
  LONG timeout = 0;
  SHORT statusByte = 0;
  BYTE byte = 0;
  // Both start as null and are checked at the end, so a refused read that allocated something or
  // wrote to its output would be noticed.
  BSTR bstr = nullptr;
  SAFEARRAY* array = nullptr;
  // Buffered, low-level and direct operations are listed together, because each group has to check
  // the connection for itself.
  const std::function<HRESULT()> operations[] = {
      [&] { return session.Printf("*CLS"); },
      [&] { return session.Queryf("MEAS?", "%lf", &number); },
      [&] { return session.ScanfNoPoll("%lf", &number); },
      [&] { return session.WriteString("*CLS", true, kKeepTimeout); },
      [&] { return session.WriteNumber(5, true, kKeepTimeout); },
      [&] { return session.ReadString(&text, kKeepTimeout); },
      [&] { return session.ReadNumber(&number, true, kKeepTimeout); },
      [&] { return session.ReadBytes(&byte, kKeepTimeout); },
      [&] { return session.QueryString("*IDN?", &text, kKeepTimeout); },
      [&] { return session.QueryNumber("MEAS?", &number, true, kKeepTimeout); },
      [&] { return session.ReadList(&array, kListR8, ",", kKeepTimeout); },
      [&] { return session.Flush(true, kKeepTimeout); },
      [&] { return session.ClearReadBuffer(kKeepTimeout); },
      [&] { return session.SetBufferSize(kBothBuffers, 100); },
      [&] { return session.PollErrors(); },
      [&] { return session.SetTimeout(1000); },
      [&] { return session.GetTimeout(&timeout); },
      [&] { return session.Clear(); },
      [&] { return session.ReadStatusByte(&statusByte); },
      [&] { return session.SetTerminationCharacterEnabled(true); },
      [&] { return session.LowLevelWriteString(std::string("*CLS\n"), nullptr, kKeepTimeout); },
      [&] { return session.GetDirectIo()->ReadString(&bstr); },
      [&] { return session.GetDirectIo()->WriteString(std::string_view("*CLS")); },
  };
  for (size_t i = 0; i < std::size(operations); ++i) {
    SCOPED_TRACE("operation " + std::to_string(i));
    EXPECT_HR(kNotConnected, operations[i]());
  }
  EXPECT_EQ(nullptr, bstr);
  EXPECT_EQ(nullptr, array);
}

TEST(NotOpenTest, NeverOpenedSessionReportsNotConnected) {
  CVisaComSession session;
  ExpectNotConnected(session);
}

TEST(NotOpenTest, ClosedSessionDoesNotReachTheGoneReporter) {
  ScriptedInstrument instrument;
  CountingPoller poller;
  FixedCallContext callContext;
  NoEnumFormatter formatter;
  CVisaComSession session;
  // On the heap, unlike the other interfaces, so that it can be destroyed while the session still
  // exists.
  auto reporter = std::make_unique<CQuvelleErrorReporter>(GUID_NULL, &callContext);
  ASSERT_HR(S_OK, session.Open(instrument.ResourceName(), &poller, reporter.get(), &formatter));
  EXPECT_HR(S_OK, session.Close());
  // From here on the pointer given to Open is dangling. The refused operations below must return
  // their status without reporting through it.
  reporter.reset();
  ExpectNotConnected(session);
  // Covers the whole test: opening, closing and the refused operations must not poll for errors.
  EXPECT_EQ(0, poller.polls);
}

// ---- Direct I/O

using DirectIoTest = SessionTest;

// The caller destroys the result. The length comes from the view, so bytes of value zero are kept.
SAFEARRAY* ByteArray(std::string_view bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  std::memcpy(array->pvData, bytes.data(), bytes.size());
  return array;
}

// Built from pointer and length, so a zero byte does not cut the result short. The element count
// equals the byte count because the elements are one byte wide. The array is neither changed nor
// destroyed.
std::string ArrayBytes(SAFEARRAY* array) {
  return std::string(static_cast<const char*>(array->pvData), SafeArrayElementCount(array));
}

// A text write sends no terminator: the next direct write goes on with its line. The 8-bit form goes through
// the buffer, as the driver's commands do, and ends that line before its own command.
TEST_F(DirectIoTest, TextWriteSendsExactlyItsCharacters) {
  // A BSTR selects the direct write and a string_view the buffered one. The temporary CComBSTR
  // lives to the end of the full expression, so its m_str stays valid during the call.
  EXPECT_HR(S_OK, session.GetDirectIo()->WriteString(CComBSTR(std::string_view("RAW")).m_str));
  EXPECT_HR(S_OK, session.GetDirectIo()->WriteString(CComBSTR(std::string_view("X")).m_str));
  EXPECT_EQ("RAWX", instrument.WaitForReceived(4));
  // The buffered form polls for errors afterwards, so the poller's status comes back instead of
  // S_OK. On the wire it adds the line feed that ends "RAWX" and then "Y" with its own, 4 + 1 + 2
  // = 7 bytes in all.
  EXPECT_HR(CountingPoller::kPollStatus, session.GetDirectIo()->WriteString(std::string_view("Y")));
  EXPECT_EQ("RAWX\nY\n", instrument.WaitForReceived(7));
}

TEST_F(DirectIoTest, ByteReadReturnsAWholeLongReplyWithItsTerminator) {
  // 9999 letters and the line feed make 10000 bytes, long enough to show that a read goes on until
  // the message ends.
  const std::string reply = std::string(9999, 'A') + "\n";
  instrument.SetReply("BIG?", reply);
  SAFEARRAY* written = ByteArray("BIG?\n");
  LONGLONG count = 0;
  EXPECT_HR(S_OK, session.GetDirectIo()->WriteBytes(&written, &count));
  // Four characters and the line feed; the count tells the bytes written.
  EXPECT_EQ(5, count);
  SafeArrayDestroy(written);

  // The session allocates the array and the caller destroys it.
  SAFEARRAY* read = nullptr;
  EXPECT_HR(S_OK, session.GetDirectIo()->ReadBytes(&read));
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(reply, ArrayBytes(read));
  SafeArrayDestroy(read);

  instrument.SetReply("SHORT?", "abc\n");
  // The line feed is part of the text because the direct write adds none, and the instrument needs
  // it to recognise the command.
  EXPECT_HR(S_OK, session.GetDirectIo()->WriteString(CComBSTR(std::string_view("SHORT?\n")).m_str));
  CComBSTR text;
  EXPECT_HR(S_OK, session.GetDirectIo()->ReadString(&text));
  // Direct reads keep the terminator, whereas the string query in the first test returned its
  // reply without one.
  EXPECT_EQ("abc\n", text.ToAnsi());
}

TEST_F(DirectIoTest, NullOutputsAreRefused) {
  EXPECT_HR(kNullPointer, session.GetDirectIo()->ReadBytes(nullptr));
  // The casts pick the BSTR overloads, which a bare nullptr would leave ambiguous.
  EXPECT_HR(kNullPointer, session.GetDirectIo()->ReadString(static_cast<BSTR*>(nullptr)));
  EXPECT_HR(kNullPointer, session.GetDirectIo()->WriteString(static_cast<BSTR>(nullptr)));
  LONGLONG count = 0;
  EXPECT_HR(kNullPointer, session.GetDirectIo()->WriteBytes(nullptr, &count));
  // The last refusal is the one examined, and its text has to name the method that was called.
  EXPECT_NE(std::string::npos, TakeError().description.find("WriteBytes"));
}

TEST_F(OpenTest, NullStatusByteTargetNamesTheOperation) {
  EXPECT_HR(kNullPointer, session.ReadStatusByte(nullptr));
  // The full text is compared here, not a fragment, so the prefix and the wording around the
  // method and parameter names are fixed too.
  EXPECT_EQ("Quvelle: Null pointer passed for method 'ReadStatusByte', parameter 'psStatusByte'.",
            TakeError().description);
}

}  // namespace
