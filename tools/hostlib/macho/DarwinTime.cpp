// Clocks. Darwin numbers its clock ids differently (its CLOCK_MONOTONIC is 6, Linux's 1) and
// adds clock_gettime_nsec_np and the mach time base, which libc++'s clocks use.
#include "DarwinShims.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace hostlib::macho::darwin {

namespace {

// Darwin's clock ids and the Linux clock each one reads.
clockid_t linuxClock(int darwinClock, bool* known)
{
    *known = true;
    switch (darwinClock) {
    case 0:
        return CLOCK_REALTIME;
    case 4:  // CLOCK_MONOTONIC_RAW
    case 5:  // CLOCK_MONOTONIC_RAW_APPROX
        return CLOCK_MONOTONIC_RAW;
    case 6:  // CLOCK_MONOTONIC
        return CLOCK_MONOTONIC;
    case 8:  // CLOCK_UPTIME_RAW: stops while asleep, which Linux's CLOCK_MONOTONIC also does
    case 9:  // CLOCK_UPTIME_RAW_APPROX
        return CLOCK_MONOTONIC;
    case 12:
        return CLOCK_PROCESS_CPUTIME_ID;
    case 16:
        return CLOCK_THREAD_CPUTIME_ID;
    default:
        *known = false;
        return CLOCK_REALTIME;
    }
}

int clockGetTime(int darwinClock, timespec* time)
{
    bool known = false;
    const clockid_t clock = linuxClock(darwinClock, &known);
    if (!known) {
        errno = EINVAL;
        return -1;
    }
    return clock_gettime(clock, time);
}

int clockGetResolution(int darwinClock, timespec* resolution)
{
    bool known = false;
    const clockid_t clock = linuxClock(darwinClock, &known);
    if (!known) {
        errno = EINVAL;
        return -1;
    }
    return clock_getres(clock, resolution);
}

uint64_t clockNanoseconds(int darwinClock)
{
    timespec time{};
    if (clockGetTime(darwinClock, &time) != 0)
        return 0;
    return static_cast<uint64_t>(time.tv_sec) * 1000000000u + static_cast<uint64_t>(time.tv_nsec);
}

// Mach time in nanoseconds, so the time base is 1/1.
uint64_t machAbsoluteTime() { return clockNanoseconds(6); }

struct MachTimebase {
    uint32_t numerator, denominator;
};
int machTimebaseInfo(MachTimebase* timebase)
{
    *timebase = {1, 1};
    return 0;
}

// Darwin's struct timeval keeps microseconds in a 32-bit field followed by padding: glibc's
// 64-bit field written over both reads the same on a little-endian machine.
int timeOfDay(timeval* time, void* zone) { return gettimeofday(time, static_cast<struct timezone*>(zone)); }

template <typename Function> void* address(Function* function) { return reinterpret_cast<void*>(function); }

}  // namespace

void addTimeShims(SymbolTable& table)
{
    table["_clock_gettime"] = address(clockGetTime);
    table["_clock_getres"] = address(clockGetResolution);
    table["_clock_gettime_nsec_np"] = address(clockNanoseconds);
    table["_mach_absolute_time"] = address(machAbsoluteTime);
    table["_mach_timebase_info"] = address(machTimebaseInfo);
    table["_gettimeofday"] = address(timeOfDay);
}

}  // namespace hostlib::macho::darwin
