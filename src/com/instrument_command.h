// What an own-interface method sends to the meter, and how the driver class's hook works: the frame formats
// the command and keeps it (and a query's reply format) pending while the hook runs.
#pragma once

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
