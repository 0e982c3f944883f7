// What each own-interface method sends to the meter, and how its hook works.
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
};

// The command of the method (its interface and method name as declared); null when it sends none.
const InstrumentCommand* FindInstrumentCommand(std::string_view interfaceName, std::string_view methodName);
