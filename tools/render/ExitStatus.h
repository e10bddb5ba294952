// qp-render's exit statuses, as its help lists them.
#pragma once

namespace qprender {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitInvalid = 2;  // the command line or a parameter
constexpr int kExitInterrupted = 130;

}  // namespace qprender
