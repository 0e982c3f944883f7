// A line-based instrument on 127.0.0.1 for the session tests: it answers each received line from a table
// of replies, records every byte it received and can send bytes of its own at any time, or a reply that
// never ends. One connection is served at a time; a new one replaces the old.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class ScriptedInstrument {
 public:
  ScriptedInstrument();
  ~ScriptedInstrument();
  ScriptedInstrument(const ScriptedInstrument&) = delete;
  ScriptedInstrument& operator=(const ScriptedInstrument&) = delete;

  // "TCPIP0::127.0.0.1::<port>::SOCKET"
  std::string ResourceName() const;
  // The line (without its line feed) gets the reply bytes, sent as they are; a line without a reply
  // gets nothing.
  void SetReply(const std::string& line, std::string reply);
  // Sends bytes on the current connection now.
  void Send(std::string_view bytes);
  // The line starts a reply of digits without terminator that goes on, as fast as the peer reads, until
  // StopEndlessReply. Like a meter, the instrument answers in order: the replies to lines received
  // meanwhile follow the digits.
  void SetEndlessReply(const std::string& line);
  // Returns once no more digits are sent; those already sent stay on their way.
  void StopEndlessReply();
  // While stalled it reads nothing, so what the peer sends fills the connection's buffers.
  void SetStalled(bool stalled);
  // Everything received so far, once it holds at least count bytes or the limit passed. The lines among
  // those bytes have been answered by then.
  std::string WaitForReceived(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(2));
  // Whether the peer has every byte sent to it so far, ready to read: its TCP acknowledged them within
  // the limit.
  bool WaitUntilDelivered(std::chrono::milliseconds limit = std::chrono::seconds(2));
  // Whether the current connection was closed by the peer, waiting up to the limit for it.
  bool WaitForDisconnect(std::chrono::milliseconds limit = std::chrono::seconds(2));

 private:
  void Serve();
  // Called with m_mutex held.
  void Answer(int connection, std::string_view line);
  // Sends what the connection takes now of the endless reply while it runs.
  void SendEndless(int connection);

  int m_listener = -1;
  int m_wakeReader = -1;
  int m_wakeWriter = -1;
  uint16_t m_port = 0;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::string, std::string> m_replies;
  std::string m_endlessLine;
  bool m_bEndless = false;  // the endless reply is being sent
  bool m_bStalled = false;
  std::string m_heldReplies;  // what the endless reply holds back
  std::string m_received;
  int m_connection = -1;
  bool m_disconnected = false;
  std::thread m_server;
};
