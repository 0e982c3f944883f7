// Two clients that make their first calls at the same moment, each on its own driver object and thread:
// every process-wide table (class factories, per-method descriptors and call contexts, command and word
// tables, option and message tables, the "C" locale) is then built while both threads ask for it. The
// test runs in a fresh process of its own, so that nothing has built them before; each client records
// what every call gave, and both records must equal the one a single thread makes afterwards. Under
// ThreadSanitizer a race reported in that process fails the test too.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dmm_method_calls.h"

namespace {

// A port on 127.0.0.1 that is bound but not listening: a connection to it is refused at once.
class RefusingPort {
 public:
  RefusingPort() : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_port = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (m_socket >= 0) ::close(m_socket);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int Port() const { return m_port; }

 private:
  int m_socket;
  int m_port = 0;
};

// One line per call: the step, its status, its numeric outputs, whether it handed out a pointer, and the
// description of the error object it left on the thread.
std::string Line(std::string_view step, const CallResult& result) {
  std::string line = std::string(step) + ": " + std::to_string(result.hr);
  for (double number : result.numbers) line += " " + std::to_string(number);
  if (result.pointerHandedOut) line += " +pointer";
  return line + " | " + TakeError().description;
}
std::string Line(std::string_view step, HRESULT hr) {
  CallResult result;
  result.hr = hr;
  return Line(step, result);
}

HRESULT Initialize(IQuvelle* driver, const std::string& resource, const char* options) {
  CComBSTR resourceName(resource.c_str()), optionString(options);
  return driver->Initialize(resourceName, VARIANT_TRUE, VARIANT_TRUE, optionString);
}

// One client's first session on a new driver: every method before Initialize, a refused connection, a
// simulated session with every method given null outputs and then real ones, and Close.
std::vector<std::string> FirstSession(const std::string& refusedResource) {
  std::vector<std::string> record;
  CComPtr<IQuvelle> driver;
  const HRESULT created = CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                                           reinterpret_cast<void**>(&driver));
  record.push_back(Line("create", created));
  if (FAILED(created)) return record;
  auto everyMethod = [&](const char* pass, bool nullOutputs) {
    for (const MethodCase& method : kMethodCases) {
      if (method.methodName == "Close") continue;  // would end the session early; it runs last
      record.push_back(Line(pass + method.Name(), method.call(driver, Inputs{}, nullOutputs)));
    }
  };
  everyMethod("before Initialize: ", false);
  record.push_back(Line("refused", Initialize(driver, refusedResource, "")));
  record.push_back(Line("simulated", Initialize(driver, refusedResource,
                                                "Simulate=true, RangeCheck=true, DriverSetup=Model=Quvelle")));
  everyMethod("null outputs: ", true);
  everyMethod("simulated: ", false);
  record.push_back(Line("close", driver->Close()));
  return record;
}

// The status of the whole run: 0 when both clients recorded what a lone client records later.
int TwoClientsAtOnce() {
  const RefusingPort port;
  if (port.Port() == 0) {
    std::perror("no refusing port on 127.0.0.1");
    return 2;
  }
  const std::string resource = "TCPIP0::127.0.0.1::" + std::to_string(port.Port()) + "::SOCKET";
  std::latch start(2);
  std::vector<std::string> records[2];
  std::thread clients[2];
  for (int i = 0; i < 2; ++i) {
    clients[i] = std::thread([&, i] {
      start.arrive_and_wait();
      records[i] = FirstSession(resource);
    });
  }
  for (std::thread& client : clients) client.join();
  const std::vector<std::string> lone = FirstSession(resource);
  for (const std::vector<std::string>& record : records) {
    if (record == lone) continue;
    const auto [got, expected] = std::mismatch(record.begin(), record.end(), lone.begin(), lone.end());
    std::fprintf(stderr, "at once: %s\nalone:   %s\n", got == record.end() ? "(no more)" : got->c_str(),
                 expected == lone.end() ? "(no more)" : expected->c_str());
    return 1;
  }
  return 0;
}

TEST(ConcurrentFirstUse, TwoDriversOnTwoThreadsGiveWhatOneThreadGivesLater) {
  // "threadsafe" starts the program anew with only this test: the tables are unbuilt when the threads start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(TwoClientsAtOnce()), testing::ExitedWithCode(0), "");
}

}  // namespace
