// The Global Interface Table: one process-wide table that holds a reference to an object under a cookie,
// so that any thread can take the object back by the cookie. Created with
// CoCreateInstance(CLSID_StdGlobalInterfaceTable, ...); every instance works on the same table.
#pragma once

#include "comrt/unknown.h"

struct IGlobalInterfaceTable : IUnknown {
  static constexpr IID iid = MakeGuid("00000146-0000-0000-C000-000000000046");
  // Holds a reference to pUnk (an interface of type riid) under a new cookie, never 0.
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) = 0;
  // Drops the cookie and its reference.
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) = 0;
  // The registered object's interface riid, with a reference for the caller.
  virtual HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) = 0;

 protected:
  ~IGlobalInterfaceTable() = default;
};

inline constexpr CLSID CLSID_StdGlobalInterfaceTable = MakeGuid("00000323-0000-0000-C000-000000000046");
