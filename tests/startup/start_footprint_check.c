/* What a plain start maps: opens a simulated session through the C functions, measures, closes, and fails
 * when a library named on the command line (a part of its file name) was loaded on the way.
 *   start_footprint_check LIBRARY... */
#define _GNU_SOURCE  /* dl_iterate_phdr */
#include <link.h>
#include <stdio.h>
#include <string.h>

#include "quvelle/quvelle.h"

struct Search {
  const char* name;
  const char* found;
};

static int FindLibrary(struct dl_phdr_info* info, size_t size, void* data) {
  struct Search* search = data;
  (void)size;
  if (info->dlpi_name && strstr(info->dlpi_name, search->name)) search->found = info->dlpi_name;
  return 0;
}

int main(int argc, char** argv) {
  ViSession vi = VI_NULL;
  ViReal64 volts = 0.0;
  int failed = 0;
  if (Quvelle_InitWithOptions("TCPIP0::127.0.0.1::5025::SOCKET", VI_FALSE, VI_FALSE, "Simulate=true", &vi) != VI_SUCCESS ||
      Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &volts) != VI_SUCCESS || Quvelle_close(vi) != VI_SUCCESS) {
    fprintf(stderr, "the simulated session failed\n");
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    struct Search search = {argv[i], NULL};
    dl_iterate_phdr(FindLibrary, &search);
    if (search.found) {
      fprintf(stderr, "a plain start loaded %s\n", search.found);
      failed = 1;
    }
  }
  return failed;
}
