// What the benchmark measures: each scenario is a set of parameter values (by name and option
// label, as a host user would set them) and the output sizes it runs at.
#pragma once

#include "Options.h"  // qprender::ParameterAssignment

#include <cstdint>
#include <string>
#include <vector>

namespace qpbench {

struct OutputSize {
    uint32_t width = 0, height = 0;
    std::string label() const { return std::to_string(width) + "×" + std::to_string(height); }
};

struct Scenario {
    std::string id;           // short, for JSON and the command line
    std::string description;  // for the table
    std::vector<qprender::ParameterAssignment> settings;
    bool keyedInput = true;   // a keyed subject over transparency, or an opaque picture
    std::vector<OutputSize> sizes;
    bool stillSubject = false;  // the first picture of the walk every frame: nothing moves
};

// The scenarios of a full run; `smoke` shrinks every size to a few hundred pixels.
std::vector<Scenario> benchmarkScenarios(bool smoke);

// The settings of the scenario with this id (empty when unknown).
const Scenario* findScenario(const std::vector<Scenario>& scenarios, const std::string& id);

}  // namespace qpbench
