// Per-thread error objects: the text and origin of the last failure, beside its status code.
#pragma once

#include <string>
#include <string_view>

#include "comrt/unknown.h"

struct IErrorInfo : IUnknown {
  static constexpr IID iid = MakeGuid("1CF2B120-547D-101B-8E65-08002B2BD119");
  virtual HRESULT GetGUID(GUID* pGUID) = 0;
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
  static constexpr IID iid = MakeGuid("22F03340-547D-101B-8E65-08002B2BD119");
  virtual HRESULT SetGUID(REFGUID rguid) = 0;
  virtual HRESULT SetSource(LPCOLESTR szSource) = 0;
  virtual HRESULT SetDescription(LPCOLESTR szDescription) = 0;
  virtual HRESULT SetHelpFile(LPCOLESTR szHelpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid = MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BD119");
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// A new, empty error object.
HRESULT CreateErrorInfo(ICreateErrorInfo** ppcerrinfo);
// Replaces the calling thread's error object (null clears it).
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Takes the calling thread's error object and clears it; S_FALSE and null when there is none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
// Creates an error object and makes it the calling thread's; returns hr. guid names the interface that
// failed (GUID_NULL for none); a null source stays unset, and so do the help fields while helpContext is 0.
// Nothing is installed when the error object cannot be created; throws std::bad_alloc when the description
// cannot be converted.
HRESULT SetErrorObject(HRESULT hr, REFGUID guid, LPCOLESTR source, std::string_view description, DWORD helpContext = 0,
                       LPCOLESTR helpFile = nullptr);
// The same with the versioned ProgID of clsid as the source, when the class has one.
HRESULT AtlSetErrorInfo(REFCLSID clsid, std::string_view description, DWORD helpContext, LPCOLESTR helpFile, REFIID iid,
                        HRESULT hr);
// Takes the calling thread's error object (so clears it) and gives its description: "" when there is
// none or its description cannot be read.
std::string TakeErrorInfoDescription();
