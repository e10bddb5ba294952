// Summaries of repeated timings: the median is the figure we quote, the 10th and 90th
// percentiles and the median absolute deviation say how steady it was.
#pragma once

#include <vector>

namespace qpbench {

struct SampleSummary {
    int count = 0;
    double median = 0, p10 = 0, p90 = 0, min = 0, max = 0;
    double mad = 0;  // median absolute deviation from the median
};

SampleSummary summarise(std::vector<double> samples);

}  // namespace qpbench
