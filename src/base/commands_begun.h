// How many commands the instrument sessions began on the calling thread. A driver call runs on the thread
// that makes it, so the count read before and after a call tells whether the call sent the meter anything.
#pragma once

#include <cstdint>

// A session is about to send a command on the calling thread.
void CountCommandBegun();
// The commands begun on the calling thread so far; only a change means anything.
uint64_t CommandsBegunOnThisThread();
