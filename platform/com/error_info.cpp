/*
 * Carries a rich error description from the code that fails to the caller on the same thread.
 * SetErrorObject fills an ErrorObject through ICreateErrorInfo and stores it in a thread-local
 * slot through its IErrorInfo side. GetErrorInfo moves it out again, so an error is read once.
 * AtlSetErrorInfo adds a class's ProgID as the source, and TakeErrorInfoDescription reduces the
 * whole retrieval to a string.
 */
#include "comrt/error_info.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "comrt/bstr.h"
#include "comrt/class_table.h"

namespace {

// One object with a writing and a reading interface over the same fields. The reference count is
// atomic but the fields have no lock, so they should be filled before the object is shared with
// another thread.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases derive from IUnknown, so a request for IUnknown must go through the same base
    // each time; COM clients compare that pointer to tell objects apart.
    if (riid == IUnknown::iid || riid == IErrorInfo::iid) {
      *ppv = static_cast<IErrorInfo*>(this);
    } else if (riid == ICreateErrorInfo::iid) {
      *ppv = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Copy(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Copy(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Copy(helpFile_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_INVALIDARG;
    *out = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPCOLESTR text) override { return Store(text, &source_); }
  HRESULT SetDescription(LPCOLESTR text) override { return Store(text, &description_); }
  HRESULT SetHelpFile(LPCOLESTR text) override { return Store(text, &helpFile_); }
  HRESULT SetHelpContext(DWORD context) override {
    helpContext_ = context;
    return S_OK;
  }

 private:
  ~ErrorObject() = default;

  // An unset field reads as a null BSTR.
  static HRESULT Copy(const std::u16string* text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!text) return S_OK;
    *out = SysAllocStringLen(text->data(), static_cast<uint32_t>(text->size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // An empty field counts as unset, so setting "" and never setting the field both read back as a
  // null BSTR with S_OK.
  static HRESULT Copy(const std::u16string& text, BSTR* out) { return Copy(text.empty() ? nullptr : &text, out); }
  static HRESULT Store(LPCOLESTR text, std::u16string* field) {
    try {
      // A null text clears the field. The allocation failure is caught here because the setters
      // report errors by status.
      field->assign(text ? text : u"");
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  // Starts at one for the creator, so CreateErrorInfo hands the object over without calling
  // AddRef.
  std::atomic<ULONG> refs_{1};
  GUID guid_{};
  std::u16string source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// The calling thread's error object; released when the thread ends.
thread_local CComPtr<IErrorInfo> t_errorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** ppcerrinfo) {
  if (!ppcerrinfo) return E_INVALIDARG;
  // If allocation fails, the null pointer stays null when converted to the interface, so the
  // caller's pointer is cleared along with the E_OUTOFMEMORY status.
  auto* object = new (std::nothrow) ErrorObject;
  *ppcerrinfo = object;  // the one reference the constructor took goes to the caller
  return object ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  // The assignment takes a reference of its own and releases the previous error object; passing
  // null just clears the slot.
  t_errorInfo = perrinfo;
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_errorInfo.Detach();
  return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT SetErrorObject(HRESULT hr, REFGUID guid, LPCOLESTR source, std::string_view description, DWORD helpContext,
                       LPCOLESTR helpFile) {
  const std::u16string wideDescription = ToWide(description);
  CComPtr<ICreateErrorInfo> create;
  // Each path that returns gives back hr itself, so a caller can set the error and return its
  // status in one statement; trouble in building the object does not replace the original failure.
  if (FAILED(CreateErrorInfo(&create))) return hr;
  create->SetGUID(guid);
  if (source) create->SetSource(source);
  // The help file is recorded only along with a nonzero context; with context 0 a given helpFile
  // is ignored.
  if (helpContext != 0) {
    create->SetHelpContext(helpContext);
    create->SetHelpFile(helpFile);
  }
  create->SetDescription(wideDescription.c_str());
  CComPtr<IErrorInfo> info;
  // The slot holds its own reference, so the object survives when create and info release theirs
  // on return.
  if (SUCCEEDED(create.QueryInterface(&info))) SetErrorInfo(0, info);
  return hr;
}

HRESULT AtlSetErrorInfo(REFCLSID clsid, std::string_view description, DWORD helpContext, LPCOLESTR helpFile, REFIID iid,
                        HRESULT hr) {
  LPOLESTR progId = nullptr;
  ProgIDFromCLSID(clsid, &progId);  // stays null when the class has none
  // Frees the ProgID on every exit, including an exception from SetErrorObject, which copies the
  // text and does not take it over.
  const std::unique_ptr<OLECHAR, decltype(&CoTaskMemFree)> owned(progId, &CoTaskMemFree);
  return SetErrorObject(hr, iid, progId, description, helpContext, helpFile);
}

std::string TakeErrorInfoDescription() {
  CComPtr<IErrorInfo> failure;
  // Taking the error out clears the thread's slot even if reading the description then fails; the
  // result is an empty string both then and when no error was set.
  GetErrorInfo(0, &failure);
  CComBSTR description;
  if (!failure || FAILED(failure->GetDescription(&description))) return {};
  return description.ToAnsi();
}
