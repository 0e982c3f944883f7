// Identity and tuning values that the driver class supplies to the framework.
#pragma once

#include <string>

#include "comrt/types.h"

// The defaults are what a driver class gets for values it leaves alone: interchange checking is
// refused when switched on, and the timeouts, passed unchanged to the I/O session's queries, are
// 30000 each.
struct CDriverInfo {
  std::string m_strComponentName;
  std::string m_strIdentifier;
  std::string m_strVendor;
  std::string m_strDescription;
  std::string m_strRevision;
  std::string m_strGroupCapabilities;
  std::string m_strSupportedInstrumentModels;
  std::string m_strDefaultModel;
  LONG m_lSpecificationMinorVersion = 0;
  LONG m_lSpecificationMajorVersion = 0;
  bool m_bSupportsInterchangeCheck = false;
  LONG m_lSelfTestTimeout = 30000;
  LONG m_lDisableTimeout = 30000;
  LONG m_lResetTimeout = 30000;
  LONG m_lCoercionRecordCapacity = 0;
};
