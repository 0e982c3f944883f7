/*
 * Defines the malloc family and the socket calls under their C library names, so that the
 * program's calls arrive here. Each replacement passes its counter to Note and then does the real
 * work through glibc's allocator or a system call. The thread-local t_counted connects them to the
 * innermost CallCounting of the calling thread; while it is null, nothing is counted.
 */
#include "support/call_counting/call_counting.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// initial-exec: malloc may run before any dynamic TLS of this thread exists.
thread_local CountedCalls* t_counted __attribute__((tls_model("initial-exec"))) = nullptr;

// Runs inside malloc, so it must not allocate: that would come back here without end.
void Note(long CountedCalls::*field) {
  if (t_counted) ++(t_counted->*field);
}

}  // namespace

// Countings on a thread form a stack: the constructor remembers the enclosing one and the
// destructor restores it. They must therefore end in reverse order, on the thread that began them.
// Calls counted by an inner one are not added to the outer one.
CallCounting::CallCounting() : m_pEnclosing(t_counted) { t_counted = &m_counted; }
CallCounting::~CallCounting() { t_counted = m_pEnclosing; }

std::ostream& operator<<(std::ostream& out, const CountedCalls& calls) {
  return out << "{allocations " << calls.allocations << ", sends " << calls.sends << ", receives "
             << calls.receives << ", polls " << calls.polls << ", socket options " << calls.socketOptions << "}";
}

// The replacements: count, then do what the C library does. glibc keeps its allocator under __libc_ names,
// and the socket calls go to the kernel directly, so nothing here needs dlsym (which allocates).
extern "C" {

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

// free needs no replacement, because the blocks come from glibc's own allocator.
void* malloc(size_t size) noexcept {
  Note(&CountedCalls::allocations);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  Note(&CountedCalls::allocations);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
  // Each call counts as one allocation, even when the block can stay where it is.
  Note(&CountedCalls::allocations);
  return __libc_realloc(block, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
  Note(&CountedCalls::allocations);
  return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
  Note(&CountedCalls::allocations);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
  Note(&CountedCalls::allocations);
  *block = __libc_memalign(alignment, size);
  // posix_memalign reports failure through its return value, unlike the other forms, which return
  // null.
  return *block ? 0 : ENOMEM;
}

ssize_t sendto(int fd, const void* bytes, size_t count, int flags, const sockaddr* to, socklen_t toLength) {
  Note(&CountedCalls::sends);
  // syscall turns a kernel error into -1 and sets errno, so the callers' error handling works as
  // with the library's function.
  return syscall(SYS_sendto, fd, bytes, count, flags, to, toLength);
}
ssize_t send(int fd, const void* bytes, size_t count, int flags) {
  Note(&CountedCalls::sends);
  // sendto with a null address and length 0 is equivalent to send; recv below uses recvfrom in the
  // same way.
  return syscall(SYS_sendto, fd, bytes, count, flags, nullptr, 0);
}
ssize_t recvfrom(int fd, void* bytes, size_t count, int flags, sockaddr* from, socklen_t* fromLength) {
  Note(&CountedCalls::receives);
  return syscall(SYS_recvfrom, fd, bytes, count, flags, from, fromLength);
}
ssize_t recv(int fd, void* bytes, size_t count, int flags) {
  Note(&CountedCalls::receives);
  return syscall(SYS_recvfrom, fd, bytes, count, flags, nullptr, nullptr);
}
int poll(pollfd* fds, nfds_t count, int timeout) {
  Note(&CountedCalls::polls);
  return static_cast<int>(syscall(SYS_poll, fds, count, timeout));
}
int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  Note(&CountedCalls::polls);
  // The kernel expects the size of its own signal set here, 8 bytes on 64-bit Linux, and rejects
  // the size of the C library's larger sigset_t with EINVAL.
  return static_cast<int>(syscall(SYS_ppoll, fds, count, timeout, mask, sizeof(unsigned long)));
}
int setsockopt(int fd, int level, int name, const void* value, socklen_t length) noexcept {
  Note(&CountedCalls::socketOptions);
  return static_cast<int>(syscall(SYS_setsockopt, fd, level, name, value, length));
}
int getsockopt(int fd, int level, int name, void* value, socklen_t* length) noexcept {
  Note(&CountedCalls::socketOptions);
  return static_cast<int>(syscall(SYS_getsockopt, fd, level, name, value, length));
}

}  // extern "C"
