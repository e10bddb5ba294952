// The performance log as the plugin runs it: the process-wide switch on the real clock, file
// system and plugin record, and the GPU timestamps of the current GL context.
#pragma once

#include "diagnostics/PerformanceLog.h"

namespace fx {

PerfLogSwitch& processPerfLogSwitch();
TimestampQueries& glTimestampQueries();

}  // namespace fx
