// What an own-interface method sends to the meter, and how the driver class's hook works: the frame formats
// the command and keeps it (and a query's reply format) pending while the hook runs.
#pragma once

#include <string_view>

enum class HookKind {
  Measured,       // simulated reading, else query and scan the reply
  Send,           // nothing in simulation, else write the command
  Configuration,  // the configuration query with its own reply parsing
  PropertyQuery,  // query and scan (never called in simulation: the cache answers)
  PropertyWrite,  // write the command (never called in simulation)
};

struct InstrumentCommand {
  HookKind kind;
  const char* command;  // the template formatted with the method's inputs
  const char* reply;    // the reply format of a query; "" for none
  double simulated;     // the reading of a measurement in simulation

  // In simulation a measurement or a sent command crosses no wire, so a command that cannot fail to format
  // is not formatted at all; one that can (an enumeration value without a word) still reports the failure.
  constexpr bool SkipsFormattingInSimulation() const {
    return (kind == HookKind::Measured || kind == HookKind::Send) && PrintsNumbersOnly(command);
  }

  // Whether every conversion of a template prints a number, which formats whatever the value.
  static constexpr bool PrintsNumbersOnly(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') continue;
      if (++i < text.size() && text[i] == '%') continue;
      i = text.find_first_not_of("-+ #0123456789.lhIL", i);
      if (i == std::string_view::npos || std::string_view("dieEfgGuxXo").find(text[i]) == std::string_view::npos)
        return false;
    }
    return true;
  }
};
