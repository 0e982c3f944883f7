// The byte stream under a message-based session, one implementation per kind of resource.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "comrt/types.h"
#include "visa_com/timeout.h"

// What a session tells about its resource.
struct ResourceIdentity {
  std::string name;           // canonical, e.g. "TCPIP0::127.0.0.1::5025::SOCKET"
  std::string resourceClass;  // e.g. "SOCKET"
  SHORT interfaceType = 0;    // visa::kInterface...
  SHORT interfaceNumber = 0;
  std::string interfaceName;  // e.g. "TCPIP0"
};

// Failures are thrown as CAtlException with the error object's text. The optional operations answer "not
// supported" here; a transport overrides the ones it can do.
class Transport {
 public:
  virtual ~Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  const ResourceIdentity& identity() const { return identity_; }
  // Where the bytes go, for error texts: "127.0.0.1:5025".
  virtual std::string Peer() const = 0;

  // Sends bytes until all are gone or the deadline passes; returns how many were sent.
  virtual size_t Send(std::string_view bytes, const Deadline& deadline) = 0;
  // Waits for input until the deadline and puts what arrived, at most room bytes, at into; returns how many,
  // 0 when the deadline passed first. A deadline that has passed still takes what has already arrived.
  virtual size_t Receive(char* into, size_t room, const Deadline& deadline) = 0;
  // Drops the input that has already arrived, without waiting for more.
  virtual void DiscardArrivedInput() = 0;
  // Whether input has arrived that no Receive took yet: one look, without waiting. A lost connection
  // counts, so that the receive that follows reports it.
  virtual bool InputArrived() = 0;

  virtual SHORT ReadStatusByte(const Deadline& deadline);
  virtual void AssertTrigger(LONG protocol, const Deadline& deadline);

 protected:
  explicit Transport(ResourceIdentity identity) : identity_(std::move(identity)) {}

 private:
  [[noreturn]] void NotSupported(std::string_view operation) const;

  ResourceIdentity identity_;
};

// Opens the transport that a resource name asks for, bounded by openTimeout. Throws for a name that is not
// a VISA resource name, a kind of resource this system cannot open, and a failed connection.
std::unique_ptr<Transport> OpenTransport(std::string_view resourceName, const Timeout& openTimeout);
