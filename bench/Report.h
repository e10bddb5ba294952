// The run's results as a Markdown page (bench/RESULTS.md) and as JSON.
#pragma once

#include "Results.h"

#include <string>

namespace qpbench {

std::string resultsMarkdown(const BenchResults& results);
std::string resultsJson(const BenchResults& results);

}  // namespace qpbench
