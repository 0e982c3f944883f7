/*
 * Prepares a method's descriptor once: it splits the parameter list, keeps the table rows it is
 * given, and tokenizes the command and reply templates ahead of use.
 */
#include "com/method_descriptor.h"

#include <string_view>

#include "base/text_util.h"

namespace {

std::vector<std::string> SplitArgumentNames(std::string_view list) {
  std::vector<std::string> names;
  if (list.size() >= 2 && list.front() == '(' && list.back() == ')') list = list.substr(1, list.size() - 2);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    names.push_back(Trim(list.substr(0, comma)));
    // A trailing comma adds no empty name, but "(A,,B)" yields one between A and B.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return names;
}

}  // namespace

// The simulated and command rows are kept as pointers, not copied, so they must outlive the
// descriptor.
CMethodDescriptor::CMethodDescriptor(REFIID iid, const char* interfaceName, const char* methodName,
                                     const char* argumentNames, unsigned flags, const SimulatedProperty* simulated,
                                     const InstrumentCommand* command)
    : m_context(iid, interfaceName, methodName),
      m_parameterNames(SplitArgumentNames(argumentNames)),
      m_flags(flags),
      m_pSimulated(simulated),
      m_pCommand(command) {
  // Both formats stay empty here, so test m_pCommand before dereferencing them.
  if (!command) return;
  m_skipsFormattingInSimulation = command->SkipsFormattingInSimulation();
  m_commandFormat.emplace(command->command, CParsedFormat::Side::Print);
  m_replyFormat.emplace(command->reply);
}
