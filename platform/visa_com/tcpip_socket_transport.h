// TCPIP SOCKET resources: a raw TCP connection to host:port.
#pragma once

#include <memory>
#include <string_view>

#include "visa_com/transport.h"

// Parses the name ("TCPIP[board]::host::port::SOCKET") and connects within openTimeout; TCP_NODELAY is on.
// A TCP stream has no END: messages end at the termination character or the count.
std::unique_ptr<Transport> OpenTcpipSocket(std::string_view resourceName, const Timeout& openTimeout);
