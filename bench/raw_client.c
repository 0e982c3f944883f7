/*
 * Opens a blocking loopback connection and exchanges a query for one reply line over it. The
 * caller owns the descriptor and can query repeatedly, one reply being read up to its line feed
 * before the next query.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int raw_client_connect(uint16_t port) {
  struct sockaddr_in address;
  const int on = 1;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (connect(fd, (const struct sockaddr*)&address, sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int raw_client_query(int fd, const char* query, size_t length, char* reply, size_t capacity) {
  size_t sent = 0;
  size_t received = 0;
  while (sent < length) {
    /* MSG_NOSIGNAL makes a closed connection return an error here instead of raising SIGPIPE. */
    const ssize_t n = send(fd, query + sent, length - sent, MSG_NOSIGNAL);
    if (n <= 0) return -1;
    sent += (size_t)n;
  }
  while (received == 0 || reply[received - 1] != '\n') {
    const ssize_t n = recv(fd, reply + received, capacity - 1 - received, 0);
    if (n <= 0) return -1;
    received += (size_t)n;
    /* With a capacity of 256, a reply can take 255 bytes including its line feed. */
    if (received == capacity - 1 && reply[received - 1] != '\n') return -1;
  }
  reply[received - 1] = '\0';
  return (int)(received - 1);
}
