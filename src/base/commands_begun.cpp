/*
 * Keeps one count per thread, so commands begun on other threads never disturb a before-and-after
 * comparison.
 */
#include "base/commands_begun.h"

namespace {

thread_local uint64_t commandsBegun = 0;

}  // namespace

void CountCommandBegun() { ++commandsBegun; }

uint64_t CommandsBegunOnThisThread() { return commandsBegun; }
