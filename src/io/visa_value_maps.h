// The framework's values of VISA settings and the VISA-COM values they stand for, one row per value. A
// framework value without a row is refused by the operation that takes it.
#pragma once

#include <optional>
#include <span>

#include "comrt/types.h"

struct VisaValue {
  LONG framework;
  LONG visa;
};

// The framework's interface types; a VISA type without a row reads as kOtherInterface.
enum VisaInterfaceType : LONG {
  kGpibInterface = 0,
  kVxiInterface = 1,
  kGpibVxiInterface = 2,
  kSerialInterface = 3,
  kPxiInterface = 4,
  kTcpipInterface = 5,
  kUsbInterface = 6,
  kOtherInterface = 8,
};

inline constexpr VisaValue kInterfaceTypes[] = {{kGpibInterface, 1}, {kVxiInterface, 2}, {kGpibVxiInterface, 3},
                                                {kSerialInterface, 4}, {kPxiInterface, 5}, {kTcpipInterface, 6},
                                                {kUsbInterface, 7}};
// normal, FDC, HS488, 488.2 strings, USBTMC vendor.
inline constexpr VisaValue kIoProtocols[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
// LockAccessMode to VISA lock types: exclusive, shared.
inline constexpr VisaValue kLockTypes[] = {{0, 1}, {1, 2}};
// A16, A24, A32, A64, PXI configuration space, PXI BAR0 to BAR5, PXI allocated memory.
inline constexpr VisaValue kAddressSpaces[] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 10}, {5, 11},
                                               {6, 12},  {7, 13},  {8, 14},  {9, 15},  {10, 16}, {11, 9}};
// 8, 16 and 32 bits.
inline constexpr VisaValue kDataWidths[] = {{0, 1}, {1, 2}, {2, 4}};
// queue, handler, suspended handler, all.
inline constexpr VisaValue kEventMechanisms[] = {{0, 1}, {1, 2}, {2, 4}, {3, -1}};
// default, on, off, sync.
inline constexpr VisaValue kTriggerProtocols[] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}};
inline constexpr VisaValue kEventTypes[] = {
    {0, 0x3FFF2009},                     // I/O completion
    {1, static_cast<LONG>(0xBFFF200Au)},  // trigger
    {2, 0x3FFF200B},                     // service request
    {4, static_cast<LONG>(0xBFFF200Eu)},  // exception
    {5, 0x3FFF2012},                     // GPIB controller in charge
    {6, 0x3FFF2013},                     // GPIB talker
    {7, 0x3FFF2014},                     // GPIB listener
    {8, 0x3FFF201D},                     // VXI/VME SYSFAIL
    {9, 0x3FFF201E},                     // VXI/VME SYSRESET
    {10, 0x3FFF2020},                    // VXI signal
    {11, static_cast<LONG>(0xBFFF2021u)},  // VXI/VME interrupt
    {12, 0x3FFF2036},                    // TCPIP connect
    {13, 0x3FFF2037},                    // USB interrupt
    {14, 0x3FFF7FFF},                    // all enabled events
    {15, -1},                            // custom event, named by its custom event type
};

constexpr std::optional<LONG> ToVisa(std::span<const VisaValue> table, LONG framework) {
  for (const VisaValue& row : table) {
    if (row.framework == framework) return row.visa;
  }
  return std::nullopt;
}

constexpr std::optional<LONG> FromVisa(std::span<const VisaValue> table, LONG visa) {
  for (const VisaValue& row : table) {
    if (row.visa == visa) return row.framework;
  }
  return std::nullopt;
}
