/*
 * Sorts the timings once and reads the median, the outer percentiles and the extremes from that
 * order, then takes the median of their distances from the median in a second sorted list. An
 * empty input gives the default summary, whose count is 0.
 */
#include "Statistics.h"

#include <algorithm>
#include <cmath>

namespace qpbench {

namespace {

// Linear interpolation between closest ranks; `sorted` is not empty.
double percentile(const std::vector<double>& sorted, double fraction)
{
    const double position = fraction * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(position));
    // Keeps the upper rank inside the list; for a single sample both ranks are 0. With 5 samples
    // and fraction 0.1 the position is 0.4, giving 0.6 of the first and 0.4 of the second.
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double weight = position - static_cast<double>(below);
    return sorted[below] * (1.0 - weight) + sorted[above] * weight;
}

}  // namespace

SampleSummary summarise(std::vector<double> samples)
{
    SampleSummary summary;
    if (samples.empty())
        return summary;
    std::sort(samples.begin(), samples.end());
    summary.count = static_cast<int>(samples.size());
    summary.median = percentile(samples, 0.5);
    summary.p10 = percentile(samples, 0.1);
    summary.p90 = percentile(samples, 0.9);
    summary.min = samples.front();
    summary.max = samples.back();
    std::vector<double> deviations;
    deviations.reserve(samples.size());
    for (double sample : samples)
        deviations.push_back(std::fabs(sample - summary.median));
    std::sort(deviations.begin(), deviations.end());
    summary.mad = percentile(deviations, 0.5);
    return summary;
}

}  // namespace qpbench
