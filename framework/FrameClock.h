// The time bases advanced once per frame: the plugin clock sent to effects as "time",
// "deltaTime" and "frame"; the clamped step of the temporal passes; and the bar clock
// sent as "beatClock".
#pragma once

#include <cstdint>

namespace fx {

// Nanoseconds since the epoch of the system (wall) clock.
int64_t wallClockNanos();

// True when the environment variable FX_DEMO_CLOCK exists (an empty value counts), so that
// the plugin clock follows host time. Read once per process, on the first call; later
// changes to the environment are ignored.
bool hostClockSwitch();

// The plugin clock. In normal mode it counts wall-clock seconds since the instance was
// constructed; in host-clock mode it follows host time modulo 4096 s with a step limited to
// 0 .. 0.25 s, and a non-finite host time holds it where it is for that frame.
struct PluginClock {
    explicit PluginClock(int64_t originNanos) : startNanos(originNanos) {}

    void update(bool hostClock, int64_t wallNanos, double hostTime);

    float time = 0;
    float deltaTime = 0;
    float lastTime = 0;
    uint32_t frame = 0;
    int64_t startNanos;
};

// The step of the temporal passes: host-time difference clamped to 1/240 .. 1/15 s, and
// 1/60 s on the first frame or when host time does not advance. A non-finite host time is a
// reset: 1/60 s, and the next finite time starts afresh.
struct FieldDeltaTime {
    double lastHostTime = -1.0;
    float step = 1.0f / 60.0f;

    // Returns and stores the new step.
    float update(double hostTime);
    // The next update uses 1/60 s (after the field targets are recreated).
    void restart() { lastHostTime = -1.0; }
};

// Elapsed host bars as one continuous number.
struct BarClock {
    float barCount = 0;
    float lastPhase = 0;

    // Counts a wrap when the phase drops by more than half a bar; returns bars + phase.
    float advance(float phase);
};

} // namespace fx
