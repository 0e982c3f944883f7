// The XML method-trace writer's settings, set from DriverSetup. Writing trace files plugs in here; until
// then no file is ever recording, so Start succeeds without opening one.
#pragma once

#include <string>

#include "comrt/types.h"

class CTraceWriter {
 public:
  struct Settings {
    bool trace = false;
    std::string traceName;
    LONG traceSizeMax = 0;
    bool traceArray = false;
    LONG traceArraySizeMax = 0;
    LONG traceSaveInterval = 0;
    std::string traceTransform;
  };

  HRESULT Start(const std::string& identifier) {
    m_strIdentifier = identifier;
    return S_OK;
  }
  // The file (if any) closes when the trace record of the Close call ends.
  void RequestClose() { m_bCloseRequested = true; }

  Settings m_settings;

 private:
  std::string m_strIdentifier;
  bool m_bCloseRequested = false;
};
