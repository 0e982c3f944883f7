// The parts of one SCPI program message (one line the meter receives, without its line feed).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quvelle::emulator {

// "MEAS:VOLT:DC? 10,0.001" gives the header "MEAS:VOLT:DC", a query, and the parameters "10" and "0.001".
struct ProgramUnit {
  std::string header;  // without a leading ':' and without the '?'
  bool query = false;
  std::vector<std::string> parameters;  // trimmed; quoted strings keep their quotes
};

// The length of the first program message of received, its line feed included, as a meter on a socket reads
// it: a line feed ends it outside quoted strings (a doubled quote stays inside) and the data of definite-length
// blocks ("#" a digit n, n digits of length, that many bytes of data); the data of an indefinite-length block
// ("#0") runs to the line feed. 0 while its end has not come.
size_t ProgramMessageLength(std::string_view received);

// Splits the message at the ';' outside quoted strings; blank units are dropped. Each unit's
// header runs to the first blank; its parameters are split at the ',' outside quoted strings.
std::vector<ProgramUnit> ParseProgramMessage(std::string_view message);

// The text of a parameter in double or single quotes; nullopt when it is not quoted.
std::optional<std::string> Unquote(std::string_view parameter);

}  // namespace quvelle::emulator
