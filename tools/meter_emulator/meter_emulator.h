// A SCPI meter on 127.0.0.1 for the tests and the demo: a TCP socket server that answers the
// driver's commands line by line, records what it received and can misbehave on request.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "meter_emulator/fault.h"
#include "meter_emulator/file_descriptor.h"
#include "meter_emulator/meter_model.h"

namespace quvelle::emulator {

// Listens from construction until Stop or destruction and serves each connection on its own thread.
// All connections talk to one meter. Every operation may be called from any thread.
class MeterEmulator {
 public:
  // Port 0 lets the system choose one; throws std::system_error when it cannot listen.
  explicit MeterEmulator(uint16_t port = 0);
  ~MeterEmulator();
  MeterEmulator(const MeterEmulator&) = delete;
  MeterEmulator& operator=(const MeterEmulator&) = delete;

  uint16_t Port() const { return m_port; }
  // "TCPIP0::127.0.0.1::<port>::SOCKET"
  std::string ResourceName() const;

  // Closes every connection and returns once every thread has ended, also while a peer is in the
  // middle of a read or a fault is waiting. Later calls do nothing.
  void Stop();

  void SetIdentity(std::string identity);
  void SetSelfTestResult(int32_t result);
  void SetReading(MeterFunction function, double value);
  void SetCountsInNr3Form(bool on);
  MeterSettings Settings() const;

  // Replaces a fault that has not struck yet, or not as many times as it was to, as the line
  // "EMULATOR:FAULT ..." does on any connection.
  void InjectFault(Fault fault);

  // Every line received, without its line feed, oldest first; "EMULATOR:FAULT" lines too.
  std::vector<std::string> ReceivedCommands() const;
  void ClearReceivedCommands();

  // Waits until at least count lines are recorded, or the bound has passed; says whether they are.
  bool WaitForReceivedCommands(size_t count, std::chrono::milliseconds bound) const;
  // Waits until the injected fault has struck its last time and is done (a late reply sent, a cut made),
  // or the bound has passed; says whether it is.
  bool WaitForFaultDone(std::chrono::milliseconds bound) const;

 private:
  struct Connection {
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  void AcceptConnections();
  void Serve(FileDescriptor socket);
  bool Answer(int socket, std::string_view line);
  bool Strike(int socket, const Fault& fault, const std::string& reply);
  bool Send(int socket, std::string_view bytes);
  bool SendInPieces(int socket, std::string_view bytes, const Fault& fault);
  bool SendOversize(int socket, size_t size);
  bool WaitFor(int fd, short events);
  bool Pause(std::chrono::milliseconds delay);

  uint16_t m_port = 0;
  FileDescriptor m_listener;
  FileDescriptor m_wakeReader;  // readable once Stop has begun
  FileDescriptor m_wakeWriter;

  mutable std::mutex m_mutex;  // guards the meter with its fault, and the record
  mutable std::condition_variable m_changed;  // a line recorded, a fault done
  MeterModel m_model;
  bool m_faultStriking = false;  // taken from the meter, not done yet
  std::deque<std::string> m_received;

  std::atomic<bool> m_stopping{false};
  std::list<Connection> m_connections;  // only the acceptor touches it until Stop has joined it
  std::thread m_acceptor;
};

}  // namespace quvelle::emulator
