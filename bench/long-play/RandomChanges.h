// The long-play run's live operator: every few frames a handful of parameters changed at
// random, the way a VJ plays a show, and now and then a new output size.
#pragma once

#include "Options.h"  // qprender::ParameterAssignment
#include "Scenarios.h"

#include "hostlib/PluginBinary.h"

#include <random>
#include <vector>

namespace qplongplay {

class RandomChanges {
public:
    RandomChanges(const std::vector<hostlib::ParamInfo>& parameters, uint32_t seed);

    // `count` different parameters, each set to a random value: an option to any of its
    // labels, a number to its minimum half of the time (so that the main program's switches
    // go off as often as on) and otherwise anywhere in its range.
    std::vector<qprender::ParameterAssignment> next(int count);
    // A size near `base`: itself, or scaled by 3/4, 5/4 or 3/2 (even sides).
    qpbench::OutputSize nextSize(qpbench::OutputSize base);

private:
    std::vector<hostlib::ParamInfo> playable_;  // options and numbers; no text or event parameters
    std::mt19937 random_;
};

}  // namespace qplongplay
