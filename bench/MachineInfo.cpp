/*
 * Fills one record with a description of the machine, taken from /proc, uname, the GL strings and
 * compile-time macros. A source that cannot be read leaves its field empty or at its default
 * instead of stopping the run.
 */
#include "MachineInfo.h"

#include <GL/glew.h>
#include <sys/utsname.h>

#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace qpbench {

namespace {

// The value after the colon of the first line of `path` that starts with `key`.
std::string procField(const char* path, const std::string& key)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // A prefix test: with the key "MemTotal" the line "MemTotal:   16 kB" matches, and the
        // text after the colon and blanks, "16 kB", is returned.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

std::string glString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    // glGetString can answer null on an error, and a std::string must not be built from null.
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string oneMinute;
    file >> oneMinute;
    return oneMinute;
}

MachineDescription describeMachine()
{
    MachineDescription machine;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &utc);
    machine.date = date;
    machine.cpu = procField("/proc/cpuinfo", "model name");
    machine.cores = std::thread::hardware_concurrency();
    machine.memory = procField("/proc/meminfo", "MemTotal");
    utsname system{};
    if (uname(&system) == 0)
        machine.kernel = std::string(system.sysname) + " " + system.release + " " + system.machine;
    machine.glRenderer = glString(GL_RENDERER);
    machine.glVersion = glString(GL_VERSION);
#if defined(__clang__)
    machine.compiler = "Clang " __clang_version__;
#else
    machine.compiler = "GCC " __VERSION__;
#endif
    machine.buildType = QP_BENCH_BUILD_TYPE;
    // Sampled during this call, so it is the load at the end only if the call comes after the
    // measurements.
    machine.loadAtEnd = loadAverage();
    return machine;
}

}  // namespace qpbench
