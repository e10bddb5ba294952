// Frame rate and times of the window frames that processed a frame, averaged over the last
// second: the whole window frame, and the part spent in the plugin's process call. Totals since
// the start also keep the part spent taking the frame in (reading, keying, uploading).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace qppreview {

class FrameStats {
public:
    using Clock = std::chrono::steady_clock;

    // One window frame ended at `end` after `frameSeconds`, of which `pluginSeconds` in the
    // plugin and `inputSeconds` taking the frame in.
    void add(Clock::time_point end, double frameSeconds, double pluginSeconds, double inputSeconds);

    double framesPerSecond() const;
    double meanFrameMilliseconds() const;
    double meanPluginMilliseconds() const;

    // Totals since the start, for the summary of a scripted run.
    uint64_t frames() const { return totalFrames_; }
    double totalFrameSeconds() const { return totalFrameSeconds_; }
    double totalPluginSeconds() const { return totalPluginSeconds_; }
    double totalInputSeconds() const { return totalInputSeconds_; }

private:
    struct Sample {
        Clock::time_point end;
        double frameSeconds;
        double pluginSeconds;
    };
    // The mean of one field over the last second's frames, in milliseconds.
    double meanMilliseconds(double Sample::*seconds) const;

    std::deque<Sample> window_;
    uint64_t totalFrames_ = 0;
    double totalFrameSeconds_ = 0.0, totalPluginSeconds_ = 0.0, totalInputSeconds_ = 0.0;
};

}  // namespace qppreview
