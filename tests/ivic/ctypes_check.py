#!/usr/bin/env python3
"""Calls a few C functions of libquvelle from Python through ctypes, as an outside program does.
  ctypes_check.py path/to/libquvelle.so"""
import ctypes
import sys

VI_SUCCESS = 0
IVI_ERROR_NULL_POINTER = 0xBFFA0058 - (1 << 32)
IVI_ERROR_INVALID_SESSION_HANDLE = 0xBFFA1190 - (1 << 32)
IVI_ATTR_SPECIFIC_DRIVER_PREFIX = 1050302
QUVELLE_ATTR_TRIGGER_COUNT = 1150004

failures = []


def check(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r}, expected {expected!r}")


def main():
    lib = ctypes.CDLL(sys.argv[1])
    for name in ("Quvelle_InitWithOptions", "Quvelle_close", "Quvelle_MeasureVoltageDC", "Quvelle_error_message",
                 "Quvelle_GetError", "Quvelle_GetAttributeViString", "Quvelle_SetAttributeViInt32",
                 "Quvelle_GetAttributeViInt32"):
        getattr(lib, name).restype = ctypes.c_int32
    lib.Quvelle_InitWithOptions.argtypes = [ctypes.c_char_p, ctypes.c_uint16, ctypes.c_uint16, ctypes.c_char_p,
                                            ctypes.POINTER(ctypes.c_uint32)]
    lib.Quvelle_MeasureVoltageDC.argtypes = [ctypes.c_uint32, ctypes.c_double, ctypes.c_double,
                                             ctypes.POINTER(ctypes.c_double)]
    lib.Quvelle_GetAttributeViString.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_int32,
                                                 ctypes.c_char_p]
    lib.Quvelle_SetAttributeViInt32.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_int32]
    lib.Quvelle_GetAttributeViInt32.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32,
                                                ctypes.POINTER(ctypes.c_int32)]
    lib.Quvelle_GetError.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_int32), ctypes.c_int32,
                                     ctypes.c_char_p]

    text = ctypes.create_string_buffer(256)
    check("error_message", lib.Quvelle_error_message(0, 0, text), VI_SUCCESS)
    check("error_message text", text.value, b"Success.")
    check("prefix without a session",
          lib.Quvelle_GetAttributeViString(0, b"", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, 256, text), VI_SUCCESS)
    check("prefix", text.value, b"Quvelle")

    vi = ctypes.c_uint32(0)
    check("open", lib.Quvelle_InitWithOptions(b"TCPIP0::127.0.0.1::1::SOCKET", 1, 1, b"Simulate=true",
                                              ctypes.byref(vi)), VI_SUCCESS)
    volts = ctypes.c_double(-1.0)
    check("measure", lib.Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, ctypes.byref(volts)), VI_SUCCESS)
    check("measured", volts.value != -1.0, True)
    check("measure into null", lib.Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, None), IVI_ERROR_NULL_POINTER)
    code = ctypes.c_int32(0)
    check("GetError", lib.Quvelle_GetError(vi, ctypes.byref(code), 256, text), VI_SUCCESS)
    check("GetError text", (code.value, text.value), (IVI_ERROR_NULL_POINTER, b"Parameter Val is VI_NULL."))
    count = ctypes.c_int32(0)
    check("set trigger count", lib.Quvelle_SetAttributeViInt32(vi, b"", QUVELLE_ATTR_TRIGGER_COUNT, 9), VI_SUCCESS)
    check("get trigger count",
          lib.Quvelle_GetAttributeViInt32(vi, b"", QUVELLE_ATTR_TRIGGER_COUNT, ctypes.byref(count)), VI_SUCCESS)
    check("trigger count", count.value, 9)
    check("close", lib.Quvelle_close(vi), VI_SUCCESS)
    check("close again", lib.Quvelle_close(vi), IVI_ERROR_INVALID_SESSION_HANDLE)

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
