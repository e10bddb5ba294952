// The opt-in performance log: every 5 seconds each running instance appends one line of frame
// rate and GPU and CPU time per frame to "perf.log". It is on while "FX_PERF" exists or a file
// "perf_on" lies in one of the candidate folders; that is asked again every 3 seconds, so a user
// can switch it while the host runs.
//
// The clock, the environment, the file system and the GPU timestamps are reached through the
// interfaces below, so that the log can be driven without a host, a GPU or waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fx {

// What the log asks of the operating system and of the plugin.
class PerfLogSystem {
public:
    virtual ~PerfLogSystem() = default;
    virtual double MonotonicSeconds() = 0;
    // The value when the variable exists (an empty value included).
    virtual std::optional<std::string> Environment(const char* name) = 0;
    // The user's documents folder (UTF-8, no trailing separator), empty when unknown.
    virtual std::string DocumentsFolder() = 0;
    virtual bool PathExists(const std::string& path) = 0;
    virtual bool AppendToFile(const std::string& path, const std::string& text) = 0;
    virtual std::string LocalTimeText() = 0;
    // The plugin information's name field: up to 16 characters, empty when there is none.
    virtual std::string PluginName() = 0;
};

// GL timestamp queries (glQueryCounter with GL_TIMESTAMP), by name.
class TimestampQueries {
public:
    virtual ~TimestampQueries() = default;
    virtual void Generate(uint32_t* names, int count) = 0;
    virtual void Delete(const uint32_t* names, int count) = 0;
    virtual void Record(uint32_t name) = 0;
    // Asks without waiting.
    virtual bool ResultAvailable(uint32_t name) = 0;
    virtual uint64_t ResultNanoseconds(uint32_t name) = 0;
};

// Process-wide: the candidate folders and the cached answer to "is the log on, and where",
// re-evaluated at most every 3 seconds for all instances together.
class PerfLogSwitch {
public:
    explicit PerfLogSwitch(PerfLogSystem& system) : system_(system) {}

    struct Answer {
        bool on = false;
        std::string_view folder;  // ends in a separator, or empty for the current directory
    };
    Answer Ask(double now);

    PerfLogSystem& System() { return system_; }
    // The folders searched for "perf_on", in order; built on first use.
    const std::vector<std::string>& CandidateFolders();

private:
    PerfLogSystem& system_;
    std::vector<std::string> candidates_;
    std::vector<std::string> markers_;  // candidate + "perf_on", so that asking allocates nothing
    std::string documents_;
    bool documentsLookedUp_ = false;
    bool on_ = false;
    std::string folder_;
    double nextCheck_ = 0.0;
};

// The values of one log line.
struct PerfLogLine {
    std::string localTime;
    std::string pluginName;
    int width = 0;
    int height = 0;
    float renderScale = 1.0f;
    double framesPerSecond = 0.0;
    double gpuAverageMs = -1.0;  // -1 when the window had no GPU sample
    double gpuMaxMs = 0.0;
    double cpuAverageMs = 0.0;
    double cpuMaxMs = 0.0;
};
std::string formatPerfLogLine(const PerfLogLine& line);

// One instance's measurements. The frame driver calls StartFrame right after it has read the
// viewport and EndFrame at the very end of a drawn frame; both on the render thread with the
// instance's GL context current.
class PerformanceLog {
public:
    PerformanceLog(PerfLogSwitch& sharedSwitch, TimestampQueries& queries)
        : switch_(sharedSwitch), queries_(queries)
    {
    }

    void StartFrame();
    void EndFrame(int width, int height, float renderScale);
    // GL de-initialisation: the query names go; the window's statistics stay.
    void ReleaseQueries();

    bool On() const { return on_; }

private:
    static constexpr int kPairs = 4;  // frames whose GPU timestamps may be in flight at once

    void StartWindow(double now);
    void CollectFinishedPairs();

    PerfLogSwitch& switch_;
    TimestampQueries& queries_;

    bool on_ = false;
    bool queriesMade_ = false;
    uint32_t queryNames_[2 * kPairs] = {};  // pair j: begin 2j, end 2j + 1
    bool inFlight_[kPairs] = {};
    int ringPosition_ = 0;

    double nextCheck_ = 0.0;
    double nextWrite_ = 0.0;
    double windowStart_ = 0.0;
    double frameStart_ = 0.0;
    double cpuSumMs_ = 0.0, cpuMaxMs_ = 0.0;
    double gpuSumMs_ = 0.0, gpuMaxMs_ = 0.0;
    int frameCount_ = 0;
    int gpuCount_ = 0;
    std::string folder_;
};

}  // namespace fx
