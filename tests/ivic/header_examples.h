/* The examples of the public header's comments, each compiled as C99 from the header's own text into a
 * function that the tests call (header_examples.c). */
#ifndef IVIC_TEST_HEADER_EXAMPLES_H
#define IVIC_TEST_HEADER_EXAMPLES_H

#include "quvelle/quvelle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Quvelle_InitWithOptions's example: opens a session with its option string; the open's status. */
ViStatus OpenAsTheOptionStringExampleDoes(ViSession* session);

/* Quvelle_MeasurementRead's example: the readings of one "READ?" through direct I/O, at most size, and their
 * number in taken; VI_SUCCESS or the failure. */
ViStatus ReadEveryReadingAsTheExampleDoes(ViSession vi, ViReal64 readings[], int size, int* taken);

#ifdef __cplusplus
}
#endif

#endif
