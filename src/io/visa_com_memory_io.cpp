// The VISA-COM session's register and shared-memory access, on IRegister and ISharedRegister. Every
// operation checks, in order: its pointers, that the resource offers the interface, that offsets fit
// VISA-COM's 32 bits, and that spaces (then widths) have a VISA value.
#include <cstring>
#include <optional>
#include <string>

#include "comrt/exception.h"
#include "formatted_io/validate_safe_array.h"
#include "io/visa_com_session.h"
#include "io/visa_value_maps.h"

namespace {

constexpr std::string_view kNoRegister = "The VISA-COM session does not support register-based operations.";
constexpr std::string_view kNoSharedRegister =
    "The VISA-COM session does not support shared memory register-based operations.";
// The largest positive LONG, 2147483647. One more, 0x80000000, would turn negative when cast to
// VISA-COM's signed offset.
constexpr ULONGLONG kLargestVisaOffset = 0x7FFFFFFF;

// IRegister's operations of one width; a width without them has none.
template <int Bits>
struct RegisterWidth {
  // AtRegister tests this at compile time. A width without a specialisation below has no in, out,
  // moveIn or moveOut members, so code that names them must not be instantiated for it.
  static constexpr bool kOffered = false;
};
// Each row of the width table gives one specialisation that names the four IRegister methods of
// that width as member pointers. For 16 bits these are In16, Out16, MoveIn16 and MoveOut16.
#define MEMORY_WIDTH(bits, type, vt, valueName)                 \
  template <>                                                   \
  struct RegisterWidth<bits> {                                  \
    static constexpr bool kOffered = true;                      \
    static constexpr auto in = &IRegister::In##bits;            \
    static constexpr auto out = &IRegister::Out##bits;          \
    static constexpr auto moveIn = &IRegister::MoveIn##bits;    \
    static constexpr auto moveOut = &IRegister::MoveOut##bits;  \
  };
#include "io/visa_memory_widths.def"

// The overloads let one pair of templates serve both boolean and numeric switches: the argument's
// type picks the conversion. VARIANT_TRUE is -1, not 1, so a plain cast from bool would give the
// wrong value.
VARIANT_BOOL ToVisaSwitch(bool on) { return on ? VARIANT_TRUE : VARIANT_FALSE; }
LONG ToVisaSwitch(LONG value) { return value; }
// Compares with VARIANT_FALSE, so a true value written as 1 instead of -1 still reads as true.
bool FromVisaSwitch(VARIANT_BOOL on) { return on != VARIANT_FALSE; }
LONG FromVisaSwitch(LONG value) { return value; }

}  // namespace

// ---- The checks

HRESULT CVisaComSession::ToVisaOffset(ULONGLONG offset, LONG* pVisaOffset) {
  // The test is made on the unsigned 64-bit value, before narrowing: 0x7FFFFFFF passes, 0x80000000
  // is refused, and 0x100000000 cannot slip through as 0.
  if (offset > kLargestVisaOffset) {
    return IoError("Address space offset is greater than the 32-bit maximum value supported by VISA-COM.");
  }
  *pVisaOffset = static_cast<LONG>(offset);
  return S_OK;
}

HRESULT CVisaComSession::ToVisaSpace(LONG space, SHORT* pVisaSpace) {
  // The translated space is narrowed to the SHORT that IRegister takes; without a row in
  // kAddressSpaces the out-parameter stays untouched.
  const std::optional<LONG> visaSpace = ToVisa(kAddressSpaces, space);
  if (!visaSpace) return IoError("Unsupported VISA address space.");
  *pVisaSpace = static_cast<SHORT>(*visaSpace);
  return S_OK;
}

// The common road of the register operations that work at one place: it runs the checks, then
// calls access with the translated space and offset. The RegisterWidth object passed along carries
// no data; its type tells the callback which IRegister methods to use.
template <int Bits, class Access>
HRESULT CVisaComSession::AtRegister(LONG space, ULONGLONG offset, Access&& access) {
  // The interface is checked before the width, so a resource without register access reports that,
  // even for a width that is not offered.
  HRESULT hr = Offered(m_pRegister, kNoRegister);
  if (FAILED(hr)) return hr;
  // The branch not taken is discarded at compile time. For a refused width, access is therefore
  // never instantiated, and its use of members such as width.in causes no compile error.
  if constexpr (!RegisterWidth<Bits>::kOffered) {
    return IoError("The VISA-COM session does not support 64-bit register-based operations.");
  } else {
    LONG visaOffset = 0;
    SHORT visaSpace = 0;
    hr = ToVisaOffset(offset, &visaOffset);
    if (SUCCEEDED(hr)) hr = ToVisaSpace(space, &visaSpace);
    // The offset is checked before the space, and the first failure is the one returned; access
    // runs only when both have a VISA value.
    return SUCCEEDED(hr) ? access(RegisterWidth<Bits>{}, visaSpace, visaOffset) : hr;
  }
}

// ---- One value, and blocks

template <int Bits, class T>
HRESULT CVisaComSession::RegisterIn(LONG space, ULONGLONG offset, T* pValue, const char* operation,
                                    const char* valueName) {
  // operation and valueName serve only the error text, so that it names the public method and its
  // own parameter.
  if (!pValue) return NullPointer(operation, valueName);
  return AtRegister<Bits>(space, offset, [&](auto width, SHORT visaSpace, LONG visaOffset) {
    return (m_pRegister->*width.in)(visaSpace, visaOffset, pValue);
  });
}

template <int Bits, class T>
HRESULT CVisaComSession::RegisterOut(LONG space, ULONGLONG offset, T value) {
  // The lambda's width parameter is auto so that its body compiles only for a width that
  // AtRegister really calls it with.
  return AtRegister<Bits>(space, offset, [&](auto width, SHORT visaSpace, LONG visaOffset) {
    return (m_pRegister->*width.out)(visaSpace, visaOffset, value);
  });
}

template <int Bits>
HRESULT CVisaComSession::RegisterMoveIn(LONG space, ULONGLONG offset, LONG count, SAFEARRAY** ppsaBuf,
                                        const char* operation) {
  // The out-pointer is cleared before the remaining checks. The raw-buffer overload below relies
  // on this: after a refusal it holds null and not an undefined pointer.
  if (!ppsaBuf) return NullPointer(operation, "ppsaBuf");
  *ppsaBuf = nullptr;
  return AtRegister<Bits>(space, offset, [&](auto width, SHORT visaSpace, LONG visaOffset) {
    return (m_pRegister->*width.moveIn)(visaSpace, visaOffset, count, ppsaBuf);
  });
}

template <int Bits>
HRESULT CVisaComSession::RegisterMoveIn(LONG space, ULONGLONG offset, LONG count, OwnedSafeArray& array,
                                        const char* operation) {
  // The block arrives in a local pointer first, so on failure array keeps what it held; on success
  // it takes over the new block.
  SAFEARRAY* fresh = nullptr;
  const HRESULT hr = RegisterMoveIn<Bits>(space, offset, count, &fresh, operation);
  if (SUCCEEDED(hr)) array.reset(fresh);
  return hr;
}

// The block goes through a new array; the copy takes exactly count elements of the right type, so that an
// array VISA-COM made shorter is never read past its end.
template <int Bits, class T>
HRESULT CVisaComSession::RegisterMoveIn(LONG space, ULONGLONG offset, LONG count, T* pBuf, VARTYPE vt,
                                        const char* operation) {
  if (!pBuf) return NullPointer(operation, "pBuf");
  SAFEARRAY* received = nullptr;
  HRESULT hr = RegisterMoveIn<Bits>(space, offset, count, &received, operation);
  // Takes ownership before the result is tested, so that the array is freed on each way out,
  // including a failed transfer that still left one.
  const OwnedSafeArray owner(received);
  if (FAILED(hr)) return hr;
  void* data = nullptr;
  // The order matters. The array is validated before its elements are counted, a negative count is
  // caught before the cast would make it huge, and the data is locked last, so the error path has
  // nothing to unlock. With count 10 and 8 elements received, the call fails and the user's buffer
  // is untouched.
  if (FAILED(ValidateSafeArray(received, vt, nullptr)) || count < 0 ||
      SafeArrayElementCount(received) < static_cast<ULONG>(count) || FAILED(SafeArrayAccessData(received, &data))) {
    // Building the message allocates and can throw, so it is done inside CallAtBoundary.
    return CallAtBoundary(
        [&] { return IoError(std::string(operation) + " function failed to copy data into the user buffer."); });
  }
  // The size is in bytes: 10 elements of a 2-byte type copy 20. Elements beyond count are left
  // out, and a count of 0 copies nothing.
  if (count > 0) std::memcpy(pBuf, data, static_cast<size_t>(count) * sizeof(T));
  // The unlock comes before owner's destructor runs, since a locked array cannot be destroyed.
  return SafeArrayUnaccessData(received);
}

// VISA-COM would read past the end of an array shorter than count.
template <int Bits>
HRESULT CVisaComSession::RegisterMoveOut(LONG space, ULONGLONG offset, LONG count, SAFEARRAY* psaBuf, VARTYPE vt,
                                         const char* operation) {
  if (!psaBuf) return NullPointer(operation, "psaBuf");
  return AtRegister<Bits>(space, offset, [&](auto width, SHORT visaSpace, LONG visaOffset) {
    // The array is checked inside the callback, after the interface, offset and space, which keeps
    // the order of errors the same as for the other operations. VISA-COM is given the address of
    // this function's own copy of the pointer, so the caller's pointer cannot be changed through
    // it.
    const HRESULT hr = CheckArrayHolds(psaBuf, vt, count);
    return FAILED(hr) ? hr : (m_pRegister->*width.moveOut)(visaSpace, visaOffset, count, &psaBuf);
  });
}

// Copies the caller's elements into a new array and hands that to the overload above, which makes
// the remaining checks. The array lives until the transfer call has returned.
template <int Bits, class T>
HRESULT CVisaComSession::RegisterMoveOut(LONG space, ULONGLONG offset, LONG count, const T* pBuf, VARTYPE vt,
                                         const char* operation) {
  if (!pBuf) return NullPointer(operation, "pBuf");
  // Tested before the cast to ULONG below, and so also before the interface: a negative count
  // gives E_INVALIDARG even on a resource without registers.
  if (count < 0) return E_INVALIDARG;
  return CallAtBoundary([&] {
    const OwnedSafeArray array(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(count)));
    if (!array) return IoError(std::string(operation) + " could not allocate SAFEARRAY.");
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array.get(), &data))) {
      return IoError(std::string(operation) + " could not copy data to SAFEARRAY.");
    }
    if (count > 0) std::memcpy(data, pBuf, static_cast<size_t>(count) * sizeof(T));
    // The array is unlocked before the transfer and before its owner destroys it; if the unlock
    // fails, nothing is sent.
    HRESULT hr = SafeArrayUnaccessData(array.get());
    if (SUCCEEDED(hr)) hr = RegisterMoveOut<Bits>(space, offset, count, array.get(), vt, operation);
    return hr;
  });
}

// The table is read a second time, now to define the eight public methods of each width: In, Out,
// and three forms each of MoveIn and MoveOut. They only forward, adding their own name for error
// texts. vt goes only to the forms that check or create an array; the two MoveIn forms that hand
// the array to the caller do not check its element type.
#define MEMORY_WIDTH(bits, type, vt, valueName)                                                                  \
  HRESULT CVisaComSession::In##bits(LONG space, ULONGLONG offset, type* valueName) {                             \
    return RegisterIn<bits>(space, offset, valueName, "In" #bits, #valueName);                                   \
  }                                                                                                              \
  HRESULT CVisaComSession::Out##bits(LONG space, ULONGLONG offset, type value) {                                 \
    return RegisterOut<bits>(space, offset, value);                                                              \
  }                                                                                                              \
  HRESULT CVisaComSession::MoveIn##bits(LONG space, ULONGLONG offset, LONG count, OwnedSafeArray& array) {       \
    return RegisterMoveIn<bits>(space, offset, count, array, "MoveIn" #bits);                                    \
  }                                                                                                              \
  HRESULT CVisaComSession::MoveIn##bits(LONG space, ULONGLONG offset, LONG count, SAFEARRAY** ppsaBuf) {         \
    return RegisterMoveIn<bits>(space, offset, count, ppsaBuf, "MoveIn" #bits);                                  \
  }                                                                                                              \
  HRESULT CVisaComSession::MoveIn##bits(LONG space, ULONGLONG offset, LONG count, type* pBuf) {                  \
    return RegisterMoveIn<bits>(space, offset, count, pBuf, vt, "MoveIn" #bits);                                 \
  }                                                                                                              \
  HRESULT CVisaComSession::MoveOut##bits(LONG space, ULONGLONG offset, LONG count, const OwnedSafeArray& array) { \
    return RegisterMoveOut<bits>(space, offset, count, array.get(), vt, "MoveOut" #bits);                        \
  }                                                                                                              \
  HRESULT CVisaComSession::MoveOut##bits(LONG space, ULONGLONG offset, LONG count, SAFEARRAY* psaBuf) {          \
    return RegisterMoveOut<bits>(space, offset, count, psaBuf, vt, "MoveOut" #bits);                             \
  }                                                                                                              \
  HRESULT CVisaComSession::MoveOut##bits(LONG space, ULONGLONG offset, LONG count, const type* pBuf) {           \
    return RegisterMoveOut<bits>(space, offset, count, pBuf, vt, "MoveOut" #bits);                               \
  }
// Rows of refused widths get the same methods, so the class defines them too. They compile because
// AtRegister then holds only the refusal, and a call with a usable pointer and count ends in that
// error.
#define MEMORY_WIDTH_REFUSED MEMORY_WIDTH
#include "io/visa_memory_widths.def"

// ---- Transfers between spaces

HRESULT CVisaComSession::Move(LONG sourceSpace, ULONGLONG sourceOffset, LONG sourceWidth, LONG destinationSpace,
                              ULONGLONG destinationOffset, LONG destinationWidth, LONG count) {
  HRESULT hr = Offered(m_pRegister, kNoRegister);
  LONG visaSourceOffset = 0;
  LONG visaDestinationOffset = 0;
  SHORT visaSourceSpace = 0;
  SHORT visaDestinationSpace = 0;
  // Each step runs only while the ones before it succeeded, so the first failure is returned: the
  // interface, the source offset, the destination offset, then the source and destination spaces.
  if (SUCCEEDED(hr)) hr = ToVisaOffset(sourceOffset, &visaSourceOffset);
  if (SUCCEEDED(hr)) hr = ToVisaOffset(destinationOffset, &visaDestinationOffset);
  if (SUCCEEDED(hr)) hr = ToVisaSpace(sourceSpace, &visaSourceSpace);
  if (SUCCEEDED(hr)) hr = ToVisaSpace(destinationSpace, &visaDestinationSpace);
  if (FAILED(hr)) return hr;
  // The two widths are translated separately, so they may differ; if either has no VISA value,
  // nothing is moved.
  const std::optional<LONG> visaSourceWidth = ToVisa(kDataWidths, sourceWidth);
  const std::optional<LONG> visaDestinationWidth = ToVisa(kDataWidths, destinationWidth);
  if (!visaSourceWidth || !visaDestinationWidth) return IoError("Unsupported VISA data width.");
  return m_pRegister->Move(visaSourceSpace, visaSourceOffset, *visaSourceWidth, visaDestinationSpace,
                           visaDestinationOffset, *visaDestinationWidth, count);
}

// The transfer's arguments are unnamed because none is used. The job pointer and the interface are
// still checked first, so those errors come before the general refusal, and no job id is written.
HRESULT CVisaComSession::MoveAsync(LONG, ULONGLONG, LONG, LONG, ULONGLONG, LONG, LONG, LONG* pJobId) {
  if (!pJobId) return NullPointer("MoveAsync", "pJobId");
  const HRESULT hr = Offered(m_pRegister, kNoRegister);
  return FAILED(hr) ? hr : IoError("The VISA-COM session does not support the MoveAsync operation.");
}

// ---- Block-transfer switches

template <class T, class VisaT>
HRESULT CVisaComSession::SetRegisterSwitch(HRESULT (IRegister::*put)(VisaT), T value) {
  // put is the IRegister setter to call, and T selects the ToVisaSwitch overload, so a bool goes
  // out as VARIANT_BOOL and a LONG unchanged.
  const HRESULT hr = Offered(m_pRegister, kNoRegister);
  return FAILED(hr) ? hr : (m_pRegister->*put)(ToVisaSwitch(value));
}

template <class T, class VisaT>
HRESULT CVisaComSession::GetRegisterSwitch(HRESULT (IRegister::*get)(VisaT*), T* pValue, const char* operation,
                                           const char* outName) {
  if (!pValue) return NullPointer(operation, outName);
  HRESULT hr = Offered(m_pRegister, kNoRegister);
  if (FAILED(hr)) return hr;
  // The value is read into a local of VISA-COM's type and converted only on success; after a
  // failure *pValue keeps its old value.
  VisaT value{};
  hr = (m_pRegister->*get)(&value);
  if (SUCCEEDED(hr)) *pValue = FromVisaSwitch(value);
  return hr;
}

// Each row gives a setter and getter pair. The name must match the IRegister property, as it is
// pasted after put_ and get_.
#define REGISTER_SWITCH(name, type, outName)                                                  \
  HRESULT CVisaComSession::Set##name(type value) {                                            \
    return SetRegisterSwitch(&IRegister::put_##name, value);                                  \
  }                                                                                           \
  HRESULT CVisaComSession::Get##name(type* outName) {                                         \
    return GetRegisterSwitch(&IRegister::get_##name, outName, "Get" #name, #outName);         \
  }
#include "io/visa_register_switches.def"

// ---- Shared memory

HRESULT CVisaComSession::AllocateMemory(ULONGLONG size, ULONGLONG* pullOffset) {
  if (!pullOffset) return NullPointer("AllocateMemory", "pullOffset");
  HRESULT hr = Offered(m_pSharedRegister, kNoSharedRegister);
  LONG visaSize = 0;
  // The size passes the same limit as an offset, since VISA-COM takes it as a signed 32-bit number
  // too: 0x7FFFFFFF is the largest that can be asked for.
  if (SUCCEEDED(hr)) hr = ToVisaOffset(size, &visaSize);
  if (FAILED(hr)) return hr;
  LONG visaOffset = 0;
  hr = m_pSharedRegister->AllocateMemory(visaSize, &visaOffset);
  // Written only on success, so a failed allocation leaves the caller's offset as it was.
  if (SUCCEEDED(hr)) *pullOffset = static_cast<ULONGLONG>(static_cast<LONGLONG>(visaOffset));
  return hr;
}

HRESULT CVisaComSession::FreeMemory(ULONGLONG offset) {
  HRESULT hr = Offered(m_pSharedRegister, kNoSharedRegister);
  LONG visaOffset = 0;
  // The offset is narrowed as in the register operations; one beyond 32-bit range is refused and
  // nothing is freed.
  if (SUCCEEDED(hr)) hr = ToVisaOffset(offset, &visaOffset);
  return FAILED(hr) ? hr : m_pSharedRegister->FreeMemory(visaOffset);
}
