#include "HostClock.h"

#include <cmath>

namespace qprender {

HostClock::HostClock(double fps, double bpm, double startSeconds)
    : fps_(fps), bpm_(bpm), startSeconds_(startSeconds) { }

HostFrameTime HostClock::frame(uint64_t index) const { return at(startSeconds_ + static_cast<double>(index) / fps_); }

HostFrameTime HostClock::at(double seconds) const
{
    HostFrameTime time;
    time.seconds = seconds;
    const double bars = time.seconds * bpm_ / 240.0;
    double phase = bars - std::floor(bars);
    // i / fps is rarely exact: a bar line computed a hair early is still the next bar's 0, and
    // so is a phase that rounds up to 1.0f.
    if (1.0 - phase < 1e-9 || static_cast<float>(phase) >= 1.0f)
        phase = 0.0;
    time.bpm = static_cast<float>(bpm_);
    time.barPhase = static_cast<float>(phase);
    return time;
}

}  // namespace qprender
