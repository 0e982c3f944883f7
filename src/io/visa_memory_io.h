// Register and shared-memory access of a VISA resource. space is a framework address space (the rows of
// kAddressSpaces), offset a byte offset in it; widths of Move are rows of kDataWidths. The 64-bit forms
// and MoveAsync are declared for callers written against VISA, and always fail here.
#pragma once

#include "comrt/safearray.h"
#include "comrt/types.h"
#include "io/owned_safe_array.h"

// The operations of one width, each declaration ended by `tail` (= 0, or override). MoveIn reads count
// elements: into a new array held by `array` (its old array destroyed), as a new array, or into pBuf.
// MoveOut writes count elements of the array or of pBuf.
#define VISA_MEMORY_WIDTH_OPERATIONS(bits, type, valueName, tail)                                          \
  virtual HRESULT In##bits(LONG space, ULONGLONG offset, type* valueName) tail;                            \
  virtual HRESULT Out##bits(LONG space, ULONGLONG offset, type value) tail;                                \
  virtual HRESULT MoveIn##bits(LONG space, ULONGLONG offset, LONG count, OwnedSafeArray& array) tail;      \
  virtual HRESULT MoveIn##bits(LONG space, ULONGLONG offset, LONG count, SAFEARRAY** ppsaBuf) tail;        \
  virtual HRESULT MoveIn##bits(LONG space, ULONGLONG offset, LONG count, type* pBuf) tail;                 \
  virtual HRESULT MoveOut##bits(LONG space, ULONGLONG offset, LONG count, const OwnedSafeArray& array) tail; \
  virtual HRESULT MoveOut##bits(LONG space, ULONGLONG offset, LONG count, SAFEARRAY* psaBuf) tail;         \
  virtual HRESULT MoveOut##bits(LONG space, ULONGLONG offset, LONG count, const type* pBuf) tail;

// The setter and getter of one block-transfer switch, each declaration ended by `tail`.
#define VISA_REGISTER_SWITCH_OPERATIONS(name, type, outName, tail) \
  virtual HRESULT Set##name(type value) tail;                      \
  virtual HRESULT Get##name(type* outName) tail;

class IVisaMemoryIo {
 public:
#define MEMORY_WIDTH(bits, type, vt, valueName) VISA_MEMORY_WIDTH_OPERATIONS(bits, type, valueName, = 0)
#define MEMORY_WIDTH_REFUSED MEMORY_WIDTH
#include "io/visa_memory_widths.def"

  virtual HRESULT Move(LONG sourceSpace, ULONGLONG sourceOffset, LONG sourceWidth, LONG destinationSpace,
                       ULONGLONG destinationOffset, LONG destinationWidth, LONG count) = 0;
  virtual HRESULT MoveAsync(LONG sourceSpace, ULONGLONG sourceOffset, LONG sourceWidth, LONG destinationSpace,
                            ULONGLONG destinationOffset, LONG destinationWidth, LONG count, LONG* pJobId) = 0;

#define REGISTER_SWITCH(name, type, outName) VISA_REGISTER_SWITCH_OPERATIONS(name, type, outName, = 0)
#include "io/visa_register_switches.def"

  // Shared memory: *pullOffset receives the offset of a new block of size bytes.
  virtual HRESULT AllocateMemory(ULONGLONG size, ULONGLONG* pullOffset) = 0;
  virtual HRESULT FreeMemory(ULONGLONG offset) = 0;

 protected:
  ~IVisaMemoryIo() = default;
};
