#!/usr/bin/env python3
"""Measures a DC voltage through the Quvelle driver's C interface from Python, with ctypes, and prints the
meter's identity and the reading, as measure.c does:

  python3 measure.py RESOURCE ["option string"]
  python3 measure.py TCPIP0::127.0.0.1::5025::SOCKET "Simulate=true"

The library is loaded by its name, libquvelle.so.1: from the system's library folders, or from the folder that
LD_LIBRARY_PATH names (LD_LIBRARY_PATH=$HOME/quvelle/lib for an installation under $HOME/quvelle)."""
import ctypes
import sys

# From quvelle/quvelle.h.
IVI_ATTR_INSTRUMENT_MANUFACTURER = 1050511
IVI_ATTR_INSTRUMENT_MODEL = 1050512
IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION = 1050510

ViSession = ctypes.c_uint32
ViStatus = ctypes.c_int32

driver = ctypes.CDLL("libquvelle.so.1")
for name, parameters in {
    "Quvelle_InitWithOptions": [ctypes.c_char_p, ctypes.c_uint16, ctypes.c_uint16, ctypes.c_char_p,
                                ctypes.POINTER(ViSession)],
    "Quvelle_close": [ViSession],
    "Quvelle_GetError": [ViSession, ctypes.POINTER(ViStatus), ctypes.c_int32, ctypes.c_char_p],
    "Quvelle_GetAttributeViString": [ViSession, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_int32, ctypes.c_char_p],
    "Quvelle_VoltageDC": [ViSession, ctypes.c_double, ctypes.c_double],
    "Quvelle_MeasurementRead": [ViSession, ctypes.POINTER(ctypes.c_double)],
}.items():
    function = getattr(driver, name)
    function.argtypes = parameters
    function.restype = ViStatus


def failed(vi, status, what):
    """Prints what failed with its status and the driver's text; True when status is an error."""
    if status >= 0:
        return False
    code = ViStatus(status)
    text = ctypes.create_string_buffer(512)
    driver.Quvelle_GetError(vi, ctypes.byref(code), len(text), text)
    print(f"{what} failed (0x{status & 0xFFFFFFFF:08X}): {text.value.decode('latin-1')}", file=sys.stderr)
    return True


def print_identity(vi):
    for label, attribute in (("Manufacturer", IVI_ATTR_INSTRUMENT_MANUFACTURER), ("Model", IVI_ATTR_INSTRUMENT_MODEL),
                             ("Firmware revision", IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION)):
        value = ctypes.create_string_buffer(256)
        if failed(vi, driver.Quvelle_GetAttributeViString(vi, b"", attribute, len(value), value), label):
            return True
        print(f"{label:<22} {value.value.decode('latin-1')}")
    return False


def measure_dc_volts(vi):
    """DC volts with a 10 V range and 1 mV resolution, then one reading with that configuration."""
    volts = ctypes.c_double(0.0)
    if (failed(vi, driver.Quvelle_VoltageDC(vi, 10.0, 0.001), "Configure DC voltage") or
            failed(vi, driver.Quvelle_MeasurementRead(vi, ctypes.byref(volts)), "Read")):
        return True
    print(f"{'DC voltage':<22} {volts.value:.6f} V")
    return False


def main():
    if len(sys.argv) not in (2, 3):
        print('usage: measure.py RESOURCE ["option string"]', file=sys.stderr)
        return 2
    resource = sys.argv[1]
    options = sys.argv[2] if len(sys.argv) > 2 else ""
    vi = ViSession(0)
    # IdQuery checks that the meter is a model this driver supports; Reset puts it in its default state.
    if failed(0, driver.Quvelle_InitWithOptions(resource.encode(), 1, 1, options.encode(), ctypes.byref(vi)),
              "Opening the session"):
        return 1
    print(f"{'Resource':<22} {resource}\n{'Options':<22} {options}")
    failure = print_identity(vi) or measure_dc_volts(vi)
    failure = failed(vi, driver.Quvelle_close(vi), "Close") or failure
    return 1 if failure else 0


if __name__ == "__main__":
    sys.exit(main())
