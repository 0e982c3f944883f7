/* The examples of the public header's comments, taken from its text at build time (quvelle_header_examples.h
 * holds them as macros). */
#include "header_examples.h"

#include <stdlib.h>

#include "quvelle_header_examples.h"

ViStatus OpenAsTheOptionStringExampleDoes(ViSession* session) {
  QUVELLE_EXAMPLE_Quvelle_InitWithOptions
  *session = vi;
  return status;
}

ViStatus ReadEveryReadingAsTheExampleDoes(ViSession vi, ViReal64 readings[], int size, int* taken) {
  QUVELLE_EXAMPLE_Quvelle_MeasurementRead
  *taken = n;
  return status;
}
