/*
 * Averages frame rate, CPU time and GPU time over windows of about five seconds and appends one
 * text line per window. StartFrame refreshes the on/off answer, collects finished timestamp pairs
 * and records the begin stamp; EndFrame records the end stamp, adds up the CPU time and writes
 * once the window is over. The switch caches its folders and answer for the logs that share it,
 * while each log keeps its own sums and ring of query pairs. GPU results arrive late, so they
 * count in the window that collects them.
 */
#include "diagnostics/PerformanceLog.h"

#include "diagnostics/PlatformFiles.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace fx {

namespace {

constexpr double kSwitchInterval = 3.0;  // seconds between two looks at the switch
constexpr double kWindowLength = 5.0;    // seconds per log line
// A cached answer that lies this far in the future means the clock went back: ask again.
constexpr double kImplausibleWait = 10.0;
constexpr size_t kPluginNameLength = 16;

// The result ends in a separator, so a file name can be appended directly: "/home/u" with
// "Documents" and "QelFX" gives "/home/u/Documents/QelFX/".
std::string folderPath(std::string base, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        base += kPathSeparator;
        base += part;
    }
    return base + kPathSeparator;
}

}  // namespace

const std::vector<std::string>& PerfLogSwitch::CandidateFolders()
{
    if (!candidates_.empty())
        return candidates_;
    // The shell is asked once per process; the environment every time the list is still empty.
    if (!documentsLookedUp_) {
        documentsLookedUp_ = true;
        documents_ = system_.DocumentsFolder();
    }
    if (!documents_.empty())
        candidates_.push_back(folderPath(documents_, {"QelFX"}));
    for (const char* variable : {"OneDrive", "USERPROFILE", "PUBLIC"})
        if (const std::optional<std::string> value = system_.Environment(variable))
            candidates_.push_back(folderPath(*value, {"Documents", "QelFX"}));
    // Rebuilt together with the candidates, because Ask uses one index for both lists.
    markers_.clear();
    for (const std::string& candidate : candidates_)
        markers_.push_back(candidate + "perf_on");
    return candidates_;
}

// The returned folder is a view into folder_, so a later refresh can invalidate it; a caller that
// keeps it must copy it.
PerfLogSwitch::Answer PerfLogSwitch::Ask(double now)
{
    // Asked at 100, the next look is due at 103. If the clock then reads 50, 103 > 60 holds and
    // the answer is refreshed at once, not 53 seconds later.
    if (now >= nextCheck_ || nextCheck_ > now + kImplausibleWait) {
        nextCheck_ = now + kSwitchInterval;
        on_ = system_.Environment("FX_PERF").has_value();
        folder_.clear();
        const std::vector<std::string>& candidates = CandidateFolders();
        for (size_t i = 0; i < candidates.size(); ++i)
            if (system_.PathExists(markers_[i])) {
                on_ = true;
                folder_ = candidates[i];
                break;
            }
        // Switched on by the variable alone, the log goes to the first candidate.
        if (on_ && folder_.empty() && !candidates.empty())
            folder_ = candidates.front();
    }
    return {on_, folder_};
}

std::string formatPerfLogLine(const PerfLogLine& line)
{
    // "%-16s" pads a short name but does not cut a long one, so the cut happens here to keep the
    // columns aligned.
    const std::string name = line.pluginName.substr(0, kPluginNameLength);
    const char* format =
        "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n";
    const double scalePercent = static_cast<double>(line.renderScale) * 100.0;
    // This call only measures. The length leaves out the terminating zero, hence the extra byte
    // below and the resize that drops it; both calls need the same arguments.
    const int length = std::snprintf(nullptr, 0, format, line.localTime.c_str(), name.c_str(), line.width,
                                     line.height, scalePercent, line.framesPerSecond, line.gpuAverageMs,
                                     line.gpuMaxMs, line.cpuAverageMs, line.cpuMaxMs);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, line.localTime.c_str(), name.c_str(), line.width, line.height,
                  scalePercent, line.framesPerSecond, line.gpuAverageMs, line.gpuMaxMs, line.cpuAverageMs,
                  line.cpuMaxMs);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Leaves the ring and its in-flight flags alone, so pairs recorded before the window changed are
// still collected.
void PerformanceLog::StartWindow(double now)
{
    nextWrite_ = now + kWindowLength;
    windowStart_ = now;
    frameCount_ = gpuCount_ = 0;
    cpuSumMs_ = cpuMaxMs_ = gpuSumMs_ = gpuMaxMs_ = 0.0;
}

void PerformanceLog::StartFrame()
{
    const double now = switch_.System().MonotonicSeconds();
    if (now >= nextCheck_) {
        nextCheck_ = now + kSwitchInterval;
        const PerfLogSwitch::Answer answer = switch_.Ask(now);
        // Copied, because another log's Ask may rewrite the string behind the view.
        folder_ = answer.folder;
        if (!answer.on) {
            on_ = false;
            return;
        }
        // Going from off to on starts a fresh window, so the time spent off does not lower the
        // frame rate.
        if (!on_) {
            StartWindow(now);
            on_ = true;
        }
    } else if (!on_) {
        return;
    }

    frameStart_ = now;
    if (!queriesMade_) {
        queries_.Generate(queryNames_, 2 * kPairs);
        queriesMade_ = true;
        std::fill(std::begin(inFlight_), std::end(inFlight_), false);
        ringPosition_ = 0;
    }
    // Runs before the test below, since it may free the very slot this frame wants.
    CollectFinishedPairs();
    if (!inFlight_[ringPosition_])
        queries_.Record(queryNames_[2 * ringPosition_]);
}

void PerformanceLog::CollectFinishedPairs()
{
    // Never waits for the GPU: a pair whose end is not ready yet is looked at next frame.
    for (int pair = 0; pair < kPairs; ++pair) {
        // The end stamp is issued after the begin stamp, so its result being ready is enough for
        // both.
        if (!inFlight_[pair] || !queries_.ResultAvailable(queryNames_[2 * pair + 1]))
            continue;
        const uint64_t begin = queries_.ResultNanoseconds(queryNames_[2 * pair]);
        const uint64_t end = queries_.ResultNanoseconds(queryNames_[2 * pair + 1]);
        inFlight_[pair] = false;
        // The subtraction is unsigned and would wrap to a huge value if the stamps were out of
        // order; such a pair frees its slot but is not counted. Stamps 1,000,000 and 3,500,000
        // give 2.5 ms.
        if (begin < end) {
            const double gpuMs = static_cast<double>(end - begin) / 1e6;
            gpuSumMs_ += gpuMs;
            gpuMaxMs_ = std::max(gpuMaxMs_, gpuMs);
            ++gpuCount_;
        }
    }
}

void PerformanceLog::EndFrame(int width, int height, float renderScale)
{
    if (!on_)
        return;
    const double now = switch_.System().MonotonicSeconds();
    // A frame whose pair is still in flight is not timed on the GPU at all.
    if (queriesMade_ && !inFlight_[ringPosition_]) {
        queries_.Record(queryNames_[2 * ringPosition_ + 1]);
        inFlight_[ringPosition_] = true;
        // Slots run 0, 1, 2, 3, 0. When the slot is busy the position stays put, so the next frame
        // tries the same one again.
        ringPosition_ = (ringPosition_ + 1) % kPairs;
    }
    const double cpuMs = (now - frameStart_) * 1000.0;
    ++frameCount_;
    cpuSumMs_ += cpuMs;
    cpuMaxMs_ = std::max(cpuMaxMs_, cpuMs);
    if (now < nextWrite_)
        return;

    PerfLogLine line;
    line.localTime = switch_.System().LocalTimeText();
    line.pluginName = switch_.System().PluginName();
    line.width = width;
    line.height = height;
    line.renderScale = renderScale;
    // Divides by the time really elapsed, not the nominal window: 303 frames in 5.05 s give 60
    // fps. The lower bound prevents a division by zero.
    line.framesPerSecond = frameCount_ / std::max(now - windowStart_, 0.001);
    line.gpuAverageMs = gpuCount_ > 0 ? gpuSumMs_ / gpuCount_ : -1.0;
    line.gpuMaxMs = gpuMaxMs_;
    line.cpuAverageMs = cpuSumMs_ / std::max(frameCount_, 1);
    line.cpuMaxMs = cpuMaxMs_;
    // A folder that does not exist loses this window's line; the next window tries again.
    switch_.System().AppendToFile(folder_ + "perf.log", formatPerfLogLine(line));
    // Counts from now rather than from the missed deadline, so a long pause yields one line and no
    // backlog.
    StartWindow(now);
}

// Results still in flight are lost with their names. on_ stays as it is, and the next StartFrame
// that measures generates new queries.
void PerformanceLog::ReleaseQueries()
{
    if (!queriesMade_)
        return;
    queries_.Delete(queryNames_, 2 * kPairs);
    std::fill(std::begin(queryNames_), std::end(queryNames_), 0u);
    queriesMade_ = false;
    std::fill(std::begin(inFlight_), std::end(inFlight_), false);
}

}  // namespace fx
