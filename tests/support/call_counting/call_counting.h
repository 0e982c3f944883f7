// Counts the heap allocations and socket system calls the calling thread makes while a CallCounting is
// alive. A test program that links this library replaces malloc and the socket calls for the whole process;
// other threads (an emulator in the same process) are not counted. The sanitizers replace the same
// functions, so a sanitizer build leaves this library out.
#pragma once

#include <ostream>

struct CountedCalls {
  long allocations = 0;    // malloc, calloc, realloc and the aligned forms; operator new comes through them
  long sends = 0;          // send, sendto
  long receives = 0;       // recv, recvfrom
  long polls = 0;          // poll, ppoll
  long socketOptions = 0;  // setsockopt, getsockopt
  bool operator==(const CountedCalls&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CountedCalls& calls);

class CallCounting {
 public:
  CallCounting();
  ~CallCounting();
  CallCounting(const CallCounting&) = delete;
  CallCounting& operator=(const CallCounting&) = delete;

  const CountedCalls& Counted() const { return m_counted; }

 private:
  CountedCalls m_counted;
  CountedCalls* m_pEnclosing;
};
