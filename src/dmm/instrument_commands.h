// The table of the SCPI commands of the own-interface methods.
#pragma once

#include <string_view>

#include "com/instrument_command.h"

// The command of the method (its interface and method name as declared); null when it sends none.
const InstrumentCommand* FindInstrumentCommand(std::string_view interfaceName, std::string_view methodName);
