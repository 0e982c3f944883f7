// VISA resource names, read whole: which kind of resource a name is, and the parts of a TCPIP SOCKET name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comrt/types.h"

// The interface and class a resource name asks for.
struct ResourceKind {
  SHORT interfaceType;        // visa::kInterface...
  std::string interfaceWord;  // "TCPIP", "GPIB", ... as VISA spells it
  std::string resourceClass;  // upper case; "INSTR" when the name gives none
};

// Reads the interface word (any letter case), the optional board number and the class of a name such as
// "GPIB0::22::INSTR"; nullopt, with *problem telling why, when the name does not start like a VISA resource
// name.
std::optional<ResourceKind> ClassifyResourceName(std::string_view name, std::string* problem);

struct TcpipSocketAddress {
  SHORT board = 0;
  std::string host;  // a host name, an IPv4 literal or an IPv6 literal without brackets
  uint16_t port = 0;

  // "TCPIP0::127.0.0.1::5025::SOCKET"; an IPv6 host is bracketed.
  std::string CanonicalName() const;
  // "127.0.0.1:5025", "[::1]:5025": the address in error texts.
  std::string Peer() const;
};

// Parses "TCPIP[board]::host::port::SOCKET" (any letter case; an IPv6 host bare or in brackets). The port
// is the field after the last "::" before "::SOCKET". nullopt, with *problem telling why, otherwise.
std::optional<TcpipSocketAddress> ParseTcpipSocketName(std::string_view name, std::string* problem);

// The text that refuses a name, from the problem a parse above gave: a user who typed a bare address learns
// how a socket resource is named.
std::string InvalidResourceNameText(std::string_view name, std::string_view problem);
