/* The VISA and IVI-C scalar types, fixed width: a ViInt32 or ViStatus is 32 bits on every platform. */
#ifndef QUVELLE_VI_TYPES_H
#define QUVELLE_VI_TYPES_H

#include <stdint.h>

typedef int32_t ViStatus;
typedef uint32_t ViSession;
typedef uint32_t ViAttr;
typedef int64_t ViInt64;
typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef int16_t ViInt16;
typedef uint16_t ViUInt16;
typedef unsigned char ViByte;
typedef char ViChar;
typedef uint16_t ViBoolean;
typedef double ViReal64;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef void* ViAddr;

#define VI_NULL 0
#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_SUCCESS ((ViStatus)0)
#define VI_ERROR ((ViStatus)0x80000000u)

#endif
