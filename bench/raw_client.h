/* A blocking TCP client that sends a line and reads one reply line, as little as such a client can do:
 * one send and (for a short reply) one receive per query, no allocation. The reference the driver's
 * round trip is measured against. */
#ifndef QUVELLE_BENCH_RAW_CLIENT_H
#define QUVELLE_BENCH_RAW_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A socket connected to 127.0.0.1:port with TCP_NODELAY; -1 when the connection fails. */
int raw_client_connect(uint16_t port);

/* Sends query (length bytes) and reads until a line feed; the reply, without its line feed, is stored
 * null-terminated in reply. Returns its length, or -1 when the connection ended or the reply does not fit. */
int raw_client_query(int fd, const char* query, size_t length, char* reply, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
