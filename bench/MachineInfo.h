// What the numbers were measured on: CPU, cores, memory, kernel, GL renderer, compiler, date.
#pragma once

#include "Results.h"

namespace qpbench {

// Needs a current GL context (for the renderer and version strings).
MachineDescription describeMachine();
// The 1-minute load average, as /proc/loadavg gives it.
std::string loadAverage();

}  // namespace qpbench
