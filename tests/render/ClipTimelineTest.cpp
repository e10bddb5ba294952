// Frames found by time in a clip whose frames are unevenly spaced, and the seek points that
// keep exactly the frame asked for.
#include "ClipTimeline.h"

#include <gtest/gtest.h>

namespace qprender {
namespace {

// Frames at 0, 0.1, 2.0, 2.1 and 4.0 s (given out of order, as packets of a clip with B-frames
// are), the container starting 0.5 s before the first; the last frame lasts 0.1 s.
ClipTimeline unevenClip() { return timelineFromTimestamps({0.5, 0.6, 2.6, 2.5, 4.5}, 0.1); }

TEST(ClipTimeline, FramesCountFromTheFirstAndEndWithTheLast)
{
    const ClipTimeline timeline = unevenClip();
    const std::vector<double> expected = {0.0, 0.1, 2.0, 2.1, 4.0};
    ASSERT_EQ(timeline.frameTimes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(timeline.frameTimes[i], expected[i], 1e-12) << i;
    EXPECT_NEAR(timeline.endTime, 4.1, 1e-12);
    EXPECT_DOUBLE_EQ(timeline.seekOrigin, 0.5);
}

TEST(ClipTimeline, TheFrameOnScreenAtATime)
{
    const ClipTimeline timeline = unevenClip();
    // clang-format off
    const std::pair<double, std::optional<uint64_t>> cases[] = {
        {0.0, 0}, {0.05, 0}, {0.1, 1}, {1.9, 1}, {2.0, 2}, {3.0, 3},
        {3.9999999, 4},  // within the microsecond ffprobe prints: frame 4 has begun
        {4.05, 4}, {4.1, std::nullopt}, {100.0, std::nullopt}};
    // clang-format on
    for (const auto& [seconds, frame] : cases)
        EXPECT_EQ(timeline.frameShownAt(seconds), frame) << seconds << " s";
    EXPECT_FALSE(ClipTimeline().frameShownAt(0.0));
}

TEST(ClipTimeline, SeekPointsFallBetweenAFrameAndTheOneBefore)
{
    const ClipTimeline timeline = unevenClip();
    EXPECT_DOUBLE_EQ(timeline.seekTimeFor(0), 0.0);  // no seek at all
    EXPECT_NEAR(timeline.seekTimeFor(2), 0.5 + 1.05, 1e-12);
    EXPECT_NEAR(timeline.seekTimeFor(4), 0.5 + 3.05, 1e-12);
}

TEST(ClipTimeline, AStartOpensTheInputAtTheKeyframeBeforeAndDropsUpToTheFrame)
{
    // Ten frames a second from 0.5 s on the -ss scale, keyframes at 0 and 2 s.
    std::vector<double> times;
    for (int i = 0; i < 40; ++i)
        times.push_back(0.5 + i / 10.0);
    ClipTimeline timeline = timelineFromTimestamps(times, 0.1);
    timeline.keyframeTimes = {0.0, 2.0};
    const struct {
        uint64_t frame;
        double seek, drop;
    } cases[] = {
        {0, 0.0, 0.0},  // no seek at all
        {15, 0.0, 0.5 + 1.45},  // before the second keyframe: from the start
        {20, 0.5 + 1.95, 0.0},  // on it: half a frame before it, nothing more
        {30, 0.5 + 1.95, 0.5 + 2.95 - (0.5 + 1.95)},
    };
    for (const auto& c : cases) {
        const ClipStart start = timeline.startAt(c.frame);
        EXPECT_NEAR(start.seekSeconds, c.seek, 1e-9) << c.frame;
        EXPECT_NEAR(start.dropSeconds, c.drop, 1e-9) << c.frame;
    }
    // A start between frames (a resampled render) drops up to the time itself.
    const ClipStart between = timeline.startAtTime(3.04);
    EXPECT_NEAR(between.seekSeconds, 0.5 + 1.95, 1e-9);
    EXPECT_NEAR(between.dropSeconds, 0.5 + 3.04 - (0.5 + 1.95), 1e-9);
    // Without keyframes known, the demuxer is trusted to land before the frame.
    timeline.keyframeTimes.clear();
    EXPECT_NEAR(timeline.startAt(30).seekSeconds, 0.5 + 2.95, 1e-9);
    EXPECT_DOUBLE_EQ(timeline.startAt(30).dropSeconds, 0.0);
}

}  // namespace
}  // namespace qprender
