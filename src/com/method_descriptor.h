// The static data of one COM method: its call context, parameter names and what the frame does for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/call_context.h"
#include "core/reply_format.h"
#include "formatted_io/parsed_format.h"
#include "quvelle/quvelle_com.h"
#include "com/instrument_command.h"

// A property that the attribute cache answers in simulation.
struct SimulatedProperty {
  const char* key;      // the qualified name of the accessors
  double defaultValue;  // read while the entry holds no valid value
  bool readOnly;        // reads the default without touching the cache
};

class CMethodDescriptor {
 public:
  // argumentNames is the parameter list as written in the method table, e.g. "(TestResult, TestMessage)".
  CMethodDescriptor(REFIID iid, const char* interfaceName, const char* methodName, const char* argumentNames,
                    unsigned flags, const SimulatedProperty* simulated, const InstrumentCommand* command);

  const std::string& ParameterName(size_t index) const { return m_parameterNames.at(index); }
  bool IsExempt() const { return (m_flags & quvelle::EXEMPT) != 0; }
  // An input array passed by reference (WriteBytes' Buffer) is not an output: it is not tested.
  bool IsInputByReference(int index) const { return index == 0 && (m_flags & quvelle::INPUT_BY_REFERENCE) != 0; }
  // Direct I/O hands on VISA-COM's own statuses; every other method speaks in the driver's messages.
  bool IsDirectIo() const { return (m_flags & quvelle::DIRECT_IO) != 0; }

  CCallContext m_context;
  std::vector<std::string> m_parameterNames;
  unsigned m_flags;
  const SimulatedProperty* m_pSimulated;  // null unless the cache answers this property in simulation
  const InstrumentCommand* m_pCommand;    // null unless the method formats a command
  // Whether the command step leaves the command unformatted in simulation (see InstrumentCommand).
  bool m_skipsFormattingInSimulation = false;
  // The command's template and reply format, tokenized once here; empty without a command.
  std::optional<CParsedFormat> m_commandFormat;
  std::optional<CReplyFormat> m_replyFormat;
};
