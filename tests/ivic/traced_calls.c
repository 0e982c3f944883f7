/* A program that a test kills while it traces: traced_calls OPTIONS N opens a simulated session with the
 * option string OPTIONS, makes N measurements, prints "N calls made" and waits for its end. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "quvelle/quvelle.h"

int main(int argc, char** argv) {
  ViSession vi = VI_NULL;
  ViReal64 volts = 0;
  int calls = argc == 3 ? atoi(argv[2]) : -1;
  if (calls < 0 || Quvelle_InitWithOptions("TCPIP0::127.0.0.1::1::SOCKET", VI_FALSE, VI_FALSE, argv[1], &vi) < 0)
    return 2;
  for (int i = 0; i < calls; ++i)
    if (Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &volts) < 0) return 3;
  printf("%d calls made\n", calls);
  fflush(stdout);
  for (;;) pause();
}
