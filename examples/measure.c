/* Measures a DC voltage through the Quvelle driver's C interface and prints the meter's identity and the
 * reading:
 *
 *   quvelle_demo RESOURCE ["option string"]
 *   quvelle_demo TCPIP0::127.0.0.1::5025::SOCKET
 *   quvelle_demo TCPIP0::127.0.0.1::5025::SOCKET "Simulate=true"
 *   quvelle_demo DMM1     (a logical name of the IVI configuration store: see IviConfigurationStore.xml)
 *
 * Build it against an installed driver with: cc measure.c $(pkg-config --cflags --libs quvelle) */
#include <stdio.h>

#include "quvelle/quvelle.h"

/* Prints what failed with its status and the driver's text; nonzero when status is an error. */
static int Failed(ViSession vi, ViStatus status, const char* what) {
  ViStatus code = status;
  ViChar text[512] = "";
  if (status >= VI_SUCCESS) return 0;
  Quvelle_GetError(vi, &code, sizeof text, text);
  fprintf(stderr, "%s failed (0x%08X): %s\n", what, (unsigned)status, text);
  return 1;
}

static int PrintIdentity(ViSession vi) {
  static const struct {
    const char* label;
    ViAttr id;
  } fields[] = {
      {"Manufacturer", IVI_ATTR_INSTRUMENT_MANUFACTURER},
      {"Model", IVI_ATTR_INSTRUMENT_MODEL},
      {"Firmware revision", IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION},
  };
  size_t i;
  for (i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    ViChar value[256];
    if (Failed(vi, Quvelle_GetAttributeViString(vi, "", fields[i].id, sizeof value, value), fields[i].label))
      return 1;
    printf("%-22s %s\n", fields[i].label, value);
  }
  return 0;
}

/* DC volts with a 10 V range and 1 mV resolution, then one reading with that configuration. */
static int MeasureDCVolts(ViSession vi) {
  ViReal64 volts = 0.0;
  if (Failed(vi, Quvelle_VoltageDC(vi, 10.0, 0.001), "Configure DC voltage") ||
      Failed(vi, Quvelle_MeasurementRead(vi, &volts), "Read"))
    return 1;
  printf("%-22s %.6f V\n", "DC voltage", volts);
  return 0;
}

int main(int argc, char** argv) {
  const char* options = argc > 2 ? argv[2] : "";
  ViSession vi = VI_NULL;
  int failed;
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: quvelle_demo RESOURCE [\"option string\"]\n");
    return 2;
  }
  /* IdQuery checks that the meter is a model this driver supports; Reset puts it in its default state. */
  if (Failed(VI_NULL, Quvelle_InitWithOptions(argv[1], VI_TRUE, VI_TRUE, options, &vi), "Opening the session"))
    return 1;
  printf("%-22s %s\n%-22s %s\n", "Resource", argv[1], "Options", options);
  failed = PrintIdentity(vi) || MeasureDCVolts(vi);
  failed = Failed(vi, Quvelle_close(vi), "Close") || failed;
  return failed ? 1 : 0;
}
