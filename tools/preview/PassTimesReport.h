// The plugin's pass timing line, as it prints it on standard error every 30 frames when
// FX_PASS_TIMES was set at load time:
//   passes ms: stab 0.000 fields 81.191 hist 1.793 pre 0.000 state 0.000 main 12.025 blit 0.716 debris 0.716
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qppreview {

struct StageTime {
    std::string stage;
    double milliseconds = 0.0;
};

// The stages in the line's order; nothing when the line is not a timing line (or is malformed).
std::optional<std::vector<StageTime>> parsePassTimesLine(const std::string& line);

}  // namespace qppreview
