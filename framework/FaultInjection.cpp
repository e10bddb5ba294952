/*
 * Decides whether a named failure is to be forced by scanning the environment list anew on each
 * call, so nothing is parsed ahead or cached. The size overload formats its numbers as text and
 * goes through the same scan. Beside it, a process-wide tally of warm-up events grows until it is
 * taken.
 */
#include "framework/FaultInjection.h"
#include "framework/WarmUpReport.h"

#if defined(QP_FAULT_INJECTION)
#include <cstdlib>
#include <string>

namespace fx {

bool faultInjected(std::string_view site, std::string_view detail)
{
    const char* list = std::getenv("QP_FAULTS");
    if (!list)
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (entry == site)
            return true;
        // The length test comes first and keeps the index below in range: "fbo-create:480x270"
        // needs 10 + 1 + 7 = 18 characters.
        if (entry.size() == site.size() + 1 + detail.size() && entry.substr(0, site.size()) == site &&
            entry[site.size()] == ':' && entry.substr(site.size() + 1) == detail)
            return true;
    }
    return false;
}

bool faultInjected(std::string_view site, int width, int height)
{
    const std::string detail = std::to_string(width) + "x" + std::to_string(height);
    return faultInjected(site, detail);
}

namespace {
WarmUpCounts warmUpCounts;
}

void noteWarmUpCompile() { ++warmUpCounts.compiles; }
void noteFirstDraw() { ++warmUpCounts.firstDraws; }

WarmUpCounts takeWarmUpCounts()
{
    // Copied before the reset, so each event is reported once.
    const WarmUpCounts counts = warmUpCounts;
    warmUpCounts = {};
    return counts;
}

std::string_view probeRequested()
{
    const char* name = std::getenv("QP_PROBE");
    return name ? std::string_view(name) : std::string_view();
}

}  // namespace fx
#endif
