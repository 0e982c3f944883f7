#include "comrt/registered_server.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "comrt/bstr.h"
#include "comrt/error_info.h"
#include "comrt/exception.h"
#include "registry/classes.h"
#include "registry/error.h"
#include "registry/file_trust.h"

namespace {

constexpr HRESULT REGDB_E_INVALIDVALUE = MakeHResult(0x80040153u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

// Runs body; a failure with a text leaves it in an error object.
template <class Body>
HRESULT ReportingFailures(Body&& body) noexcept {
  try {
    try {
      return body();
    } catch (const registry::Error& e) {
      AtlThrow(e.AsHResult(), e.what());
    }
  } catch (const CAtlException& e) {
    try {
      if (!e.m_description.empty()) SetErrorObject(e.m_hr, GUID_NULL, nullptr, e.m_description);
    } catch (const std::bad_alloc&) {
      // The status still tells what happened.
    }
    return e.m_hr;
  } catch (...) {
    return HResultFromCurrentException();
  }
}

// The registered library of the class, loaded and kept loaded: a library is loaded only from an absolute
// path, never looked up in the loader's search path or relative to the working folder, and only when no
// one but the user or root can change it (the file that is checked is the file that is loaded: its path
// with the links resolved).
DllGetClassObjectFunction LoadServer(REFCLSID clsid) {
  const std::string name = GuidToString(clsid);
  const std::string what = "The library registered for class " + name;
  const std::optional<std::string> path = registry::ReadClassesValue("CLSID\\" + name + "\\InprocServer32", "");
  if (!path) AtlThrow(REGDB_E_CLASSNOTREG);
  if (path->empty() || path->front() != '/')
    AtlThrow(REGDB_E_INVALIDVALUE, what + " is not an absolute path: \"" + *path + "\".");
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path->c_str(), nullptr), &std::free);
  if (!resolved) AtlThrow(CO_E_DLLNOTFOUND, what + " cannot be loaded: " + *path + ": " + std::strerror(errno));
  const std::string untrusted = registry::FirstUntrustedStep(resolved.get());
  if (!untrusted.empty())
    AtlThrow(E_ACCESSDENIED, what + ", " + *path + ", is not loaded: others than the user and root may change " +
                                 untrusted + ".");
  void* library = ::dlopen(resolved.get(), RTLD_NOW | RTLD_LOCAL);
  if (!library) AtlThrow(CO_E_DLLNOTFOUND, what + " cannot be loaded: " + ::dlerror());
  auto* entry = reinterpret_cast<DllGetClassObjectFunction>(::dlsym(library, "DllGetClassObject"));
  if (!entry) {
    ::dlclose(library);
    AtlThrow(CO_E_ERRORINDLL, what + ", " + *path + ", has no DllGetClassObject.");
  }
  return entry;
}

// Letters, digits, points and underscores, as the platform allows in a ProgID.
bool IsProgIdText(std::u16string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_';
  });
}

}  // namespace

HRESULT GetRegisteredClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return ReportingFailures([&] { return LoadServer(clsid)(clsid, riid, ppv); });
}

HRESULT CLSIDFromRegisteredProgID(LPCOLESTR progId, CLSID* pclsid) {
  return ReportingFailures([&] {
    const std::u16string_view text(progId);
    if (!IsProgIdText(text)) return CO_E_CLASSSTRING;
    const std::optional<std::string> clsid = registry::ReadClassesValue(ToAnsi(text) + "\\CLSID", "");
    return clsid && GuidFromString(*clsid, pclsid) ? S_OK : CO_E_CLASSSTRING;
  });
}
