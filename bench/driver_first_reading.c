/* Start-up through the driver, as the demo program starts: opens a C session on the resource, measures a
 * DC voltage once and prints the reading.
 *   quvelle_driver_first_reading RESOURCE */
#include <stdio.h>

#include "quvelle/quvelle.h"

int main(int argc, char** argv) {
  ViSession vi = VI_NULL;
  ViReal64 volts = 0.0;
  if (argc != 2 || Quvelle_InitWithOptions(argv[1], VI_FALSE, VI_FALSE, "", &vi) < VI_SUCCESS) return 1;
  if (Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &volts) != VI_SUCCESS) return 1;
  printf("%.6f\n", volts);
  fflush(stdout);
  return Quvelle_close(vi) == VI_SUCCESS ? 0 : 1;
}
