// What a VISA resource tells about itself.
#pragma once

#include <string>

#include "comrt/types.h"

class IVisaSessionInfo {
 public:
  // The text getters replace the target's contents; on failure the target is left as it was.
  virtual HRESULT GetResourceName(std::string* pName) = 0;
  virtual HRESULT GetInterfaceName(std::string* pName) = 0;
  virtual HRESULT GetInterfaceType(LONG* peType) = 0;  // a VisaInterfaceType
  virtual HRESULT GetInterfaceNumber(USHORT* pusNumber) = 0;
  virtual HRESULT GetResourceClass(std::string* pClass) = 0;
  virtual HRESULT GetManufacturerName(std::string* pName) = 0;
  virtual HRESULT GetManufacturerId(USHORT* pusId) = 0;

 protected:
  ~IVisaSessionInfo() = default;
};
