/* Start-up reference: connects to the meter emulator, sends one DC voltage measurement and prints the
 * reply, the least a program can do to get its first reading.
 *   quvelle_raw_first_reading PORT */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "raw_client.h"

int main(int argc, char** argv) {
  static const char query[] = "MEAS:VOLT:DC? 10,0.001\n";
  char reply[256];
  int fd;
  if (argc != 2 || (fd = raw_client_connect((uint16_t)atoi(argv[1]))) < 0) return 1;
  if (raw_client_query(fd, query, sizeof query - 1, reply, sizeof reply) < 0) return 1;
  printf("%s\n", reply);
  fflush(stdout);
  close(fd);
  return 0;
}
