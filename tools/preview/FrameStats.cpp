/*
 * Keeps one second of samples for the live rate and means, beside running totals that dropping old
 * samples leaves alone; add() changes both.
 */
#include "FrameStats.h"

namespace qppreview {

void FrameStats::add(Clock::time_point end, double frameSeconds, double pluginSeconds, double inputSeconds)
{
    totalInputSeconds_ += inputSeconds;
    window_.push_back({end, frameSeconds, pluginSeconds});
    // The sample just pushed has age zero, so it stays; one exactly a second old stays too.
    while (!window_.empty() && end - window_.front().end > std::chrono::seconds(1))
        window_.pop_front();
    ++totalFrames_;
    totalFrameSeconds_ += frameSeconds;
    totalPluginSeconds_ += pluginSeconds;
}

double FrameStats::framesPerSecond() const
{
    if (window_.size() < 2)
        return 0.0;
    const double span = std::chrono::duration<double>(window_.back().end - window_.front().end).count();
    // 31 samples spanning 1 s hold 30 intervals, so 30 frames a second; a zero span gives 0.0.
    return span > 0.0 ? static_cast<double>(window_.size() - 1) / span : 0.0;
}

double FrameStats::meanFrameMilliseconds() const { return meanMilliseconds(&Sample::frameSeconds); }

double FrameStats::meanPluginMilliseconds() const { return meanMilliseconds(&Sample::pluginSeconds); }

double FrameStats::meanMilliseconds(double Sample::*seconds) const
{
    if (window_.empty())
        return 0.0;
    double sum = 0.0;
    for (const Sample& s : window_)
        sum += s.*seconds;
    return 1000.0 * sum / static_cast<double>(window_.size());
}

}  // namespace qppreview
