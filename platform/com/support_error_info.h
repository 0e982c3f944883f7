// ISupportErrorInfo for a class T that lists the interfaces whose failures carry an error object in
// `static std::span<const IID> ErrorInfoInterfaces()`.
#pragma once

#include "comrt/error_info.h"

template <class T>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    for (const IID& iid : T::ErrorInfoInterfaces())
      if (iid == riid) return S_OK;
    return S_FALSE;
  }
};
