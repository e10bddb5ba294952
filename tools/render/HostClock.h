// The host's clock as qp-render simulates it: frame i of a run happens at a fixed host time, so
// two runs with the same options hand the plugin the same times and beats.
#pragma once

#include <cstdint>

namespace qprender {

struct HostFrameTime {
    double seconds = 0.0;  // code 20
    float bpm = 120.0f;  // code 38
    float barPhase = 0.0f;  // code 38: 0 <= phase < 1 within a 4/4 bar
};

class HostClock {
public:
    HostClock(double fps, double bpm, double startSeconds);

    // Host time start + i / fps; bar phase fract(time * bpm / 240), four beats to the bar.
    HostFrameTime frame(uint64_t index) const;
    // The same at a given host time: a clip's own frame times, when it is not resampled.
    HostFrameTime at(double seconds) const;

private:
    double fps_;
    double bpm_;
    double startSeconds_;
};

}  // namespace qprender
