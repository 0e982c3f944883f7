/* A library that does nothing: the start-up floor program loads as many of these as the driver's program
 * loads libraries, so that it pays for loading them and for nothing else. */
int quvelle_bench_empty_library(void) { return 0; }
