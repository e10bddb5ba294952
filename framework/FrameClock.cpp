#include "framework/FrameClock.h"

#include "framework/Environment.h"

#include <chrono>
#include <cmath>

namespace fx {
namespace {

constexpr double kHostClockPeriodSeconds = 4096.0;
constexpr float kMaxHostClockStep = 0.25f;

constexpr float kFirstFieldStep = 1.0f / 60.0f;
constexpr double kMinFieldStepSeconds = 1.0 / 240.0;
constexpr double kMaxFieldStepSeconds = 1.0 / 15.0;
constexpr float kMinFieldStep = 0.004166667f;
constexpr float kMaxFieldStep = 0.06666667f;

} // namespace

int64_t wallClockNanos() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

bool hostClockSwitch() {
    // A function-local static is initialised exactly once, even when two instances reach
    // their first frame at the same moment.
    static const bool hostClock = environmentVariableExists("FX_DEMO_CLOCK");
    return hostClock;
}

void PluginClock::update(bool hostClock, int64_t wallNanos, double hostTime) {
    frame += 1;
    if (!hostClock) {
        // Two single-precision divisions, in this order: the clock's rounding is part of
        // what effects see, so it must not drift with a compiler's choice of precision.
        const float elapsed = static_cast<float>(wallNanos - startNanos);
        const float t = elapsed / 1000000.0f / 1000.0f;
        deltaTime = t - lastTime;
        lastTime = t;
        time = t;
        return;
    }
    if (!std::isfinite(hostTime)) {
        // A broken host time holds the clock: effects keep a usable "time" and do not step.
        deltaTime = 0.0f;
        return;
    }
    const float t = static_cast<float>(std::fmod(hostTime, kHostClockPeriodSeconds));
    const float d = t - lastTime;
    time = t;
    if (d > kMaxHostClockStep) {
        deltaTime = kMaxHostClockStep;
    } else if (d > 0.0f) {
        deltaTime = d;
    } else {
        deltaTime = 0.0f; // a loop, seek or wrap never steps backwards
    }
    lastTime = t;
}

float FieldDeltaTime::update(double hostTime) {
    if (!std::isfinite(hostTime)) {
        // Counts as a clock reset: stored, a NaN would make every later step NaN too.
        lastHostTime = -1.0;
        step = kFirstFieldStep;
        return step;
    }
    const double now = hostTime;
    float next;
    if (lastHostTime < 0.0 || lastHostTime >= now) {
        next = kFirstFieldStep;
    } else {
        const double difference = now - lastHostTime;
        if (difference < kMinFieldStepSeconds) {
            next = kMinFieldStep;
        } else if (difference > kMaxFieldStepSeconds) {
            next = kMaxFieldStep;
        } else {
            next = static_cast<float>(difference);
        }
    }
    lastHostTime = now;
    step = next;
    return next;
}

float BarClock::advance(float phase) {
    if (!std::isfinite(phase)) return barCount + lastPhase;  // held, like a bar that did not move
    if (phase < lastPhase - 0.5f) barCount += 1.0f;
    lastPhase = phase;
    return barCount + phase;
}

} // namespace fx
