// Which COM method is running: one static record per method, and the provider the driver implements.
#pragma once

#include <string>

#include "comrt/guid.h"

class CCallContext {
 public:
  // The member name is the method name without a leading "get_" or "put_" (exact case).
  CCallContext(REFIID iid, std::string interfaceName, std::string methodName);

  GUID m_iid;
  std::string m_strInterface;
  std::string m_strMethod;
  std::string m_strQualifiedName;  // "IIviDmm.Range"
};

class ICallContextProvider {
 public:
  // The innermost running method; throws E_FAIL when no method runs.
  virtual const CCallContext* GetCallContext() = 0;

 protected:
  ~ICallContextProvider() = default;
};
