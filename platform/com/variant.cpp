/*
 * Manages the contents of VARIANT values and converts them between types. A conversion has two
 * halves: the source is read into a Scalar, then a writer picked by the target type turns that
 * Scalar into the result, so no code is needed for each pair of types. Copies and conversions
 * build their result aside and clear the destination last, so a failed one leaves it as it was.
 * The destination must therefore be initialised beforehand, because its old content is freed.
 * CComVariant builds on the same functions and throws when a copy fails.
 */
#include "comrt/variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "comrt/exception.h"

// Zeroing the 64-bit member also nulls the pointer members, which VariantChangeType counts on when
// it clears a half-built result.
void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // A VT_BYREF value points at storage that belongs to someone else, so it is only forgotten, not
  // freed.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      const HRESULT hr = SafeArrayDestroy(v->parray);
      // v still holds its array after a failure, so the caller can try again.
      if (FAILED(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
      v->punkVal->Release();
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  // The bitwise copy is enough for plain values and VT_BYREF pointers; the branches below replace
  // or count only what a VARIANT owns.
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      const HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    } else if (src->vt == VT_BSTR && src->bstrVal) {
      // Copying by byte length keeps embedded nulls and an odd number of bytes, which a copy by
      // characters would lose.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
      // This must come before dest is cleared: if both hold the same object, releasing dest first
      // could drop its last reference.
      src->punkVal->AddRef();
    }
  }
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

namespace {

// A scalar on its way between two types.
struct Scalar {
  // Tells which one of the fields below is valid. Signed is the default, and Read relies on it for
  // the small integer types.
  enum Kind { Signed, Unsigned, Real, Text } kind = Signed;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string text;
};

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Expects a fresh Scalar. Every integer type but VT_UI8 fits int64_t and is stored as Signed; with
// VT_BYREF the value is fetched through the pointer.
HRESULT Read(const VARIANT& v, Scalar* s) {
  const bool byref = (v.vt & VT_BYREF) != 0;
  switch (v.vt & ~VT_BYREF) {
    case VT_EMPTY: s->kind = Scalar::Signed; s->i = 0; return S_OK;
    case VT_I1: s->i = byref ? *reinterpret_cast<signed char*>(v.byref) : v.cVal; return S_OK;
    case VT_UI1: s->i = byref ? *v.pbVal : v.bVal; return S_OK;
    case VT_I2: s->i = byref ? *v.piVal : v.iVal; return S_OK;
    case VT_UI2: s->i = byref ? *static_cast<USHORT*>(v.byref) : v.uiVal; return S_OK;
    case VT_I4:
    case VT_INT:
    case VT_ERROR: s->i = byref ? *v.plVal : v.lVal; return S_OK;
    case VT_UI4:
    case VT_UINT: s->i = byref ? *static_cast<ULONG*>(v.byref) : v.ulVal; return S_OK;
    case VT_I8: s->i = byref ? *static_cast<LONGLONG*>(v.byref) : v.llVal; return S_OK;
    case VT_UI8:
      s->kind = Scalar::Unsigned;
      s->u = byref ? *static_cast<ULONGLONG*>(v.byref) : v.ullVal;
      return S_OK;
    // Any nonzero boolean becomes -1, so it reads as -1 when converted to a signed number.
    case VT_BOOL: s->i = (byref ? *v.pboolVal : v.boolVal) ? -1 : 0; return S_OK;
    case VT_R4:
      s->kind = Scalar::Real;
      s->d = byref ? *v.pfltVal : v.fltVal;
      return S_OK;
    case VT_R8:
    case VT_DATE:
      s->kind = Scalar::Real;
      s->d = byref ? *v.pdblVal : v.dblVal;
      return S_OK;
    case VT_BSTR:
      s->kind = Scalar::Text;
      s->text = BstrToAnsi(byref ? *v.pbstrVal : v.bstrVal);
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// A text as a number, in the "C" locale.
HRESULT ParseNumber(const std::string& text, Scalar* s) {
  const std::string t = Trim(text);
  if (t.empty()) return DISP_E_TYPEMISMATCH;
  // std::from_chars accepts no leading plus sign, so it is skipped here.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  const char* last = t.data() + t.size();
  int64_t i;
  // Integers are tried first to stay exact: 9007199254740993 would become ...992 as a double. Text
  // such as "12.5" stops at the point, fails the r.ptr test and goes on to the second parse.
  if (auto r = std::from_chars(first, last, i); r.ec == std::errc() && r.ptr == last) {
    s->kind = Scalar::Signed;
    s->i = i;
    return S_OK;
  }
  double d;
  auto r = std::from_chars(first, last, d);
  // Syntax is judged before range: "1e999x" is a type mismatch, "1e999" an overflow.
  if (r.ptr != last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) return DISP_E_TYPEMISMATCH;
  if (r.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  s->kind = Scalar::Real;
  s->d = d;
  return S_OK;
}

// Checks the value against lo..hi and gives it in both signednesses; StoreInteger takes the one
// that suits its type.
HRESULT ToInteger(const Scalar& s, int64_t lo, uint64_t hi, int64_t* is, uint64_t* us) {
  switch (s.kind) {
    case Scalar::Signed:
      // The s.i > 0 test keeps negative values out of the unsigned comparison, where -1 would look
      // like the largest number.
      if (s.i < lo || (s.i > 0 && static_cast<uint64_t>(s.i) > hi)) return DISP_E_OVERFLOW;
      *is = s.i;
      *us = static_cast<uint64_t>(s.i);
      return S_OK;
    case Scalar::Unsigned:
      if (s.u > hi) return DISP_E_OVERFLOW;
      *is = static_cast<int64_t>(s.u);
      *us = s.u;
      return S_OK;
    case Scalar::Real: {
      const double r = std::nearbyint(s.d);  // half to even, the platform's rounding
      // The upper limit is hi + 1, computed by halving and doubling because hi itself may not be
      // exact as a double. For hi = 255 it is 128 * 2 = 256: 255.4 rounds to 255 and passes, 255.5
      // rounds to 256 and overflows. NaN needs its own test, as it fails every comparison.
      if (std::isnan(r) || r < static_cast<double>(lo) || r >= std::ldexp(static_cast<double>(hi / 2 + 1), 1))
        return DISP_E_OVERFLOW;
      if (r < 0) {
        *is = static_cast<int64_t>(r);
        *us = static_cast<uint64_t>(*is);
      } else {
        *us = static_cast<uint64_t>(r);
        if (*us > hi) return DISP_E_OVERFLOW;
        *is = static_cast<int64_t>(*us);
      }
      return S_OK;
    }
    case Scalar::Text: {
      Scalar number;
      const HRESULT hr = ParseNumber(s.text, &number);
      // ParseNumber yields Signed or Real, so the recursion goes one level deep.
      return FAILED(hr) ? hr : ToInteger(number, lo, hi, is, us);
    }
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT ToReal(const Scalar& s, double* d) {
  switch (s.kind) {
    case Scalar::Signed: *d = static_cast<double>(s.i); return S_OK;
    case Scalar::Unsigned: *d = static_cast<double>(s.u); return S_OK;
    case Scalar::Real: *d = s.d; return S_OK;
    case Scalar::Text: {
      Scalar number;
      const HRESULT hr = ParseNumber(s.text, &number);
      return FAILED(hr) ? hr : ToReal(number, d);
    }
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT ToBool(const Scalar& s, VARIANT_BOOL* b) {
  // The words are case-sensitive; other text must parse as a number, so "0.5" is true and "yes" a
  // type mismatch.
  if (s.kind == Scalar::Text) {
    const std::string t = Trim(s.text);
    if (t == "True" || t == "#TRUE#") { *b = VARIANT_TRUE; return S_OK; }
    if (t == "False" || t == "#FALSE#") { *b = VARIANT_FALSE; return S_OK; }
  }
  double d;
  const HRESULT hr = ToReal(s, &d);
  if (SUCCEEDED(hr)) *b = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

// printf's "%.<precision>G" in the "C" locale, whatever locale the host program set.
std::string RealText(double value, int precision) {
  char buffer[64];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision).ptr;
  std::string text(buffer, end);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Booleans and VT_EMPTY also arrive as Signed, so the original type decides between a word,
// nothing and digits.
std::string ToText(const Scalar& s, VARTYPE from) {
  switch (s.kind) {
    case Scalar::Signed:
      if (from == VT_BOOL) return s.i ? "True" : "False";
      if (from == VT_EMPTY) return "";
      return std::to_string(s.i);
    case Scalar::Unsigned: return std::to_string(s.u);
    // A float is good for about 7 digits: 0.1f widened to double would print as 0.100000001490116
    // with 15.
    case Scalar::Real: return RealText(s.d, from == VT_R4 ? 7 : 15);
    case Scalar::Text: return s.text;
  }
  return {};
}

template <class T>
HRESULT StoreInteger(const Scalar& s, T* out) {
  int64_t i;
  uint64_t u;
  const HRESULT hr = ToInteger(s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &i, &u);
  if (SUCCEEDED(hr)) *out = std::numeric_limits<T>::is_signed ? static_cast<T>(i) : static_cast<T>(u);
  return hr;
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT /*flags*/, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  const VARTYPE from = src->vt & ~VT_BYREF;
  // A VT_BYREF source of the same type goes on instead, so that dest receives the value and not
  // the pointer.
  if (from == vt && !(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  if ((src->vt & VT_ARRAY) || (vt & (VT_ARRAY | VT_BYREF))) return DISP_E_TYPEMISMATCH;
  if (from == VT_NULL) return vt == VT_NULL ? VariantCopy(dest, src) : DISP_E_TYPEMISMATCH;
  Scalar s;
  HRESULT hr = Read(*src, &s);
  if (FAILED(hr)) return hr;
  VARIANT result;
  VariantInit(&result);
  result.vt = vt;
  switch (vt) {
    case VT_EMPTY: hr = S_OK; break;
    case VT_I1: hr = StoreInteger(s, &result.cVal); break;
    case VT_UI1: hr = StoreInteger(s, &result.bVal); break;
    case VT_I2: hr = StoreInteger(s, &result.iVal); break;
    case VT_UI2: hr = StoreInteger(s, &result.uiVal); break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR: hr = StoreInteger(s, &result.lVal); break;
    case VT_UI4:
    case VT_UINT: hr = StoreInteger(s, &result.ulVal); break;
    case VT_I8: hr = StoreInteger(s, &result.llVal); break;
    case VT_UI8: hr = StoreInteger(s, &result.ullVal); break;
    case VT_BOOL: hr = ToBool(s, &result.boolVal); break;
    case VT_R4: {
      double d;
      hr = ToReal(s, &d);
      // Infinities and NaN pass through; only a finite value beyond float's range, such as 1e39,
      // overflows.
      if (SUCCEEDED(hr) && std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
      result.fltVal = static_cast<float>(d);
      break;
    }
    case VT_R8:
    case VT_DATE: hr = ToReal(s, &result.dblVal); break;
    case VT_BSTR:
      // Building the text can throw, and the exception becomes a status here.
      try {
        result.bstrVal = AnsiToBstr(ToText(s, from));
        hr = S_OK;
      } catch (...) {
        hr = HResultFromCurrentException();
        result.bstrVal = nullptr;
      }
      break;
    default: hr = DISP_E_BADVARTYPE; break;
  }
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  VariantClear(dest);  // src may be dest: its value is already read
  *dest = result;
  return S_OK;
}

// Delegating to the default constructor makes the object complete before the copy, so if
// ThrowIfFailed throws, the destructor runs on a valid VT_EMPTY.
CComVariant::CComVariant(const CComVariant& other) : CComVariant() { ThrowIfFailed(VariantCopy(this, &other)); }
CComVariant::CComVariant(const VARIANT& other) : CComVariant() { ThrowIfFailed(VariantCopy(this, &other)); }
CComVariant::CComVariant(LONG value) : CComVariant() { vt = VT_I4; lVal = value; }
CComVariant::CComVariant(double value) : CComVariant() { vt = VT_R8; dblVal = value; }
CComVariant::CComVariant(bool value) : CComVariant() { vt = VT_BOOL; boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
CComVariant::CComVariant(std::string_view text) : CComVariant() {
  // The tag is set last: if the allocation throws, the destructor sees VT_EMPTY and frees nothing.
  bstrVal = AnsiToBstr(text);
  vt = VT_BSTR;
}
// VariantCopy handles self-assignment, and on failure the old value stays.
CComVariant& CComVariant::operator=(const CComVariant& other) {
  ThrowIfFailed(VariantCopy(this, &other));
  return *this;
}
