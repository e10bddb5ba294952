// Where a clip's frames fall in time, from the timestamps they carry rather than from an
// average rate: phone footage and clips with dropped frames space their frames unevenly.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qprender {

struct ClipTimeline {
    std::vector<double> frameTimes;  // seconds from the first frame, ascending, one per frame
    double endTime = 0.0;  // when the last frame stops showing
    double seekOrigin = 0.0;  // the first frame's time on ffmpeg's -ss scale
    // False when the frames carry only decoding times (B-frames in AVI): a seek then lands a
    // frame or two off, so frames are counted from the start instead.
    bool seekByTime = true;

    uint64_t frameCount() const { return frameTimes.size(); }
    // The frame on screen `seconds` after the first one began; nothing once the clip has ended.
    std::optional<uint64_t> frameShownAt(double seconds) const;
    // An ffmpeg -ss time that keeps frame `index` and drops every earlier one: halfway to the
    // frame before, so that rounding in either timestamp cannot lose it.
    double seekTimeFor(uint64_t index) const;
};

// From presentation times in any order (seconds on ffmpeg's -ss scale) and how long the last
// frame lasts.
ClipTimeline timelineFromTimestamps(std::vector<double> timestamps, double lastFrameDuration);

}  // namespace qprender
