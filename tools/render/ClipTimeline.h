// Where a clip's frames fall in time, from the timestamps they carry rather than from an
// average rate: phone footage and clips with dropped frames space their frames unevenly.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qprender {

struct ClipStart {
    double seekSeconds = 0.0;  // ffmpeg's -ss before the input; 0: from the start
    double dropSeconds = 0.0;  // decoded time dropped after that seek; 0: none
};

struct ClipTimeline {
    std::vector<double> frameTimes;  // seconds from the first frame, ascending, one per frame
    double endTime = 0.0;  // when the last frame stops showing
    double seekOrigin = 0.0;  // the first frame's time on ffmpeg's -ss scale
    // False when the frames carry only decoding times (B-frames in AVI): a seek then lands a
    // frame or two off, so frames are counted from the start instead.
    bool seekByTime = true;
    // Times of the frames a decoder can start from, ascending; empty when the packets do not say.
    std::vector<double> keyframeTimes;

    uint64_t frameCount() const { return frameTimes.size(); }
    // The frame on screen `seconds` after the first one began; nothing once the clip has ended.
    std::optional<uint64_t> frameShownAt(double seconds) const;
    // An ffmpeg -ss time that keeps frame `index` and drops every earlier one: halfway to the
    // frame before, so that rounding in either timestamp cannot lose it.
    double seekTimeFor(uint64_t index) const;
    // Where ffmpeg opens the input to start exactly at frame `index`: at the keyframe at or
    // before it (some demuxers, MPEG-TS's among them, land on the keyframe after a time between
    // two), then the decoded frames before it are dropped by time.
    ClipStart startAt(uint64_t index) const;
    // The same for a time between frames (a resampled render starts at --start itself).
    ClipStart startAtTime(double seconds) const;
};

// From presentation times in any order (seconds on ffmpeg's -ss scale) and how long the last
// frame lasts.
ClipTimeline timelineFromTimestamps(std::vector<double> timestamps, double lastFrameDuration);

}  // namespace qprender
