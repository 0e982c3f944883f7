// The server module's entry points, compiled into the one module that carries the Quvelle class.
#include "dmm/server_module.h"

#include <atomic>
#include <string_view>

#include "comrt/class_factory.h"
#include "comrt/error_info.h"
#include "dmm/quvelle.h"
#include "dmm/registration.h"

namespace {

// Selected by DllInstall's "user" and kept for the rest of the process, as installers expect.
std::atomic<bool> g_perUserRegistration{false};

bool IsUserCommandLine(LPCOLESTR commandLine) {
  constexpr std::u16string_view kUser = u"user";
  const std::u16string_view text(commandLine);
  if (text.size() != kUser.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if ((text[i] >= u'A' && text[i] <= u'Z' ? text[i] - u'A' + u'a' : text[i]) != kUser[i]) return false;
  return true;
}

}  // namespace

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_Quvelle) return CLASS_E_CLASSNOTAVAILABLE;
  const HRESULT hr = GetClassObject<Quvelle>(rclsid, riid, ppv);
  return SUCCEEDED(hr) && !*ppv ? CLASS_E_CLASSNOTAVAILABLE : hr;
}

// Live objects, LockServer calls and every reference a client holds on the class factory.
HRESULT DllCanUnloadNow() { return Quvelle::GetModule().CanUnloadNow(); }

HRESULT DllRegisterServer() { return RegisterServer(g_perUserRegistration); }

HRESULT DllUnregisterServer() { return UnregisterServer(g_perUserRegistration); }

HRESULT DllInstall(int32_t bInstall, LPCOLESTR pszCmdLine) {
  if (pszCmdLine && IsUserCommandLine(pszCmdLine)) g_perUserRegistration = true;
  if (!bInstall) return DllUnregisterServer();
  const HRESULT hr = DllRegisterServer();
  if (FAILED(hr)) {
    // The registration's error object tells what failed, whatever the clean-up meets.
    CComPtr<IErrorInfo> failure;
    GetErrorInfo(0, &failure);
    DllUnregisterServer();
    SetErrorInfo(0, failure);
  }
  return hr;
}
