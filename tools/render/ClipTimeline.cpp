/*
 * Maps seconds to a clip's frames and works out where ffmpeg should seek and how much decoded time
 * to drop. timelineFromTimestamps() builds the sorted times, counted from the first frame, that
 * the lookups search by bisection; seek times get seekOrigin added back. startAt() builds on
 * startAtTime(), which uses frameShownAt() and seekTimeFor().
 */
#include "ClipTimeline.h"

#include <algorithm>

namespace qprender {

namespace {

// ffprobe prints times to the microsecond.
constexpr double kTimeTolerance = 1e-6;

}  // namespace

std::optional<uint64_t> ClipTimeline::frameShownAt(double seconds) const
{
    if (frameTimes.empty() || seconds >= endTime - kTimeTolerance)
        return std::nullopt;
    const auto after = std::upper_bound(frameTimes.begin(), frameTimes.end(), seconds + kTimeTolerance);
    // With frames at 0, 0.04 and 0.08, a time of 0.05 finds the third, so the one before it, index
    // 1, is showing.
    return after == frameTimes.begin() ? 0 : static_cast<uint64_t>(after - frameTimes.begin()) - 1;
}

double ClipTimeline::seekTimeFor(uint64_t index) const
{
    if (index == 0 || index >= frameTimes.size())
        return 0.0;
    return seekOrigin + (frameTimes[index - 1] + frameTimes[index]) / 2.0;
}

ClipStart ClipTimeline::startAtTime(double seconds) const
{
    ClipStart start;
    const std::optional<uint64_t> frame = frameShownAt(seconds);
    if (!frame || seconds <= 0.0)
        return start;
    if (keyframeTimes.empty()) {
        start.seekSeconds = seekOrigin + seconds;
        return start;
    }
    const auto after
        = std::upper_bound(keyframeTimes.begin(), keyframeTimes.end(), frameTimes[*frame] + kTimeTolerance);
    const double keyframe = after == keyframeTimes.begin() ? 0.0 : *(after - 1);
    const std::optional<uint64_t> keyframeIndex = frameShownAt(keyframe);
    start.seekSeconds = keyframeIndex ? seekTimeFor(*keyframeIndex) : 0.0;
    start.dropSeconds = seekOrigin + seconds - start.seekSeconds;
    return start;
}

ClipStart ClipTimeline::startAt(uint64_t index) const
{
    if (index == 0 || index >= frameTimes.size())
        return {};
    if (keyframeTimes.empty())
        return {seekTimeFor(index), 0.0};
    ClipStart start = startAtTime(frameTimes[index]);
    // startAtTime() cuts exactly at the frame's time; moving the cut halfway to the frame before
    // keeps rounding from dropping frame `index` itself.
    start.dropSeconds = seekTimeFor(index) - start.seekSeconds;
    return start;
}

ClipTimeline timelineFromTimestamps(std::vector<double> timestamps, double lastFrameDuration)
{
    ClipTimeline timeline;
    if (timestamps.empty())
        return timeline;
    std::sort(timestamps.begin(), timestamps.end());
    timeline.seekOrigin = timestamps.front();
    for (double& time : timestamps)
        time -= timeline.seekOrigin;
    // Times 10.00 and 10.04 with a last duration of 0.04 give origin 10, frames at 0 and 0.04, and
    // end 0.08.
    timeline.endTime = timestamps.back() + std::max(lastFrameDuration, 0.0);
    timeline.frameTimes = std::move(timestamps);
    return timeline;
}

}  // namespace qprender
