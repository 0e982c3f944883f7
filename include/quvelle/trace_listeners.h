// Trace listeners: COM classes registered in the category CATID_TraceListeners (through ICatRegister of
// the standard component-category manager). Each Initialize of a driver creates one instance of every such
// class and asks it for IDispatch; while a trace file records, the driver calls the listener's method
// "OnTraceEvent" once per finished top-level method call, with four positional arguments: the process id
// (VT_UI4), the driver's identifier (VT_BSTR), the kind 1 (VT_I4) and the call's whole "Method" element as
// written to the trace file (VT_BSTR).
#pragma once

#include "comrt/guid.h"

inline constexpr GUID CATID_TraceListeners = MakeGuid("3B7E3D5A-90C2-4F1B-8D6E-2A9C41F07B53");
