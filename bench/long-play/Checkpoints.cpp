/*
 * Samples the process's memory, the GL objects alive and the frame times into a Checkpoint, prints
 * checkpoints as rows of a Markdown table, and compares them to tell what grew. Nothing is kept
 * here between calls: the caller holds the checkpoints and must pass them in the order they were
 * taken, because the growth summary takes the first one at or past a frame as its start and the
 * last one as its end. Figures are judged through one table of accessors, apart from the columns
 * that are printed.
 */
#include "Checkpoints.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace qplongplay {

namespace {

// statm counts in pages, hence the page size. When the file cannot be read both numbers stay 0 and
// the result is 0 MB.
double residentMegabytes()
{
    // statm: total and resident pages.
    std::ifstream statm("/proc/self/statm");
    long total = 0, resident = 0;
    statm >> total >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Needs ascending samples and picks one of them without interpolating: with 4 samples, 0.5 gives
// index 2, the upper of the middle two. The clamp keeps p = 1 inside the vector.
double percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

struct Figure {
    const char* name;
    double (*value)(const Checkpoint&);
    bool megabytes = false;  // judged with the memory slack
};

// What growthSummary judges. The heap held from the system is printed in the rows but not judged;
// samplers are judged but have no column.
const Figure kFigures[] = {
    {"resident MB", [](const Checkpoint& c) { return c.residentMB; }, true},
    {"heap in use MB", [](const Checkpoint& c) { return c.heapInUseMB; }, true},
    {"programs", [](const Checkpoint& c) { return double(c.objects.programs); }},
    {"shaders", [](const Checkpoint& c) { return double(c.objects.shaders); }},
    {"textures", [](const Checkpoint& c) { return double(c.objects.textures); }},
    {"framebuffers", [](const Checkpoint& c) { return double(c.objects.framebuffers); }},
    {"renderbuffers", [](const Checkpoint& c) { return double(c.objects.renderbuffers); }},
    {"buffers", [](const Checkpoint& c) { return double(c.objects.buffers); }},
    {"vertex arrays", [](const Checkpoint& c) { return double(c.objects.vertexArrays); }},
    {"queries", [](const Checkpoint& c) { return double(c.objects.queries); }},
    {"samplers", [](const Checkpoint& c) { return double(c.objects.samplers); }},
};

}  // namespace

Checkpoint takeCheckpoint(int frame, std::vector<double> frameMs, int failedCalls)
{
    Checkpoint c;
    c.frame = frame;
    c.residentMB = residentMegabytes();
    const struct mallinfo2 heap = mallinfo2();
    constexpr double kMB = 1024.0 * 1024.0;
    // Blocks that malloc maps singly (hblkhd) are not part of the arena figures, so they are added
    // to both the used and the held sum.
    c.heapInUseMB = static_cast<double>(heap.uordblks + heap.hblkhd) / kMB;
    c.heapHeldMB = static_cast<double>(heap.arena + heap.hblkhd) / kMB;
    // Names are handed out from 1 and reused; a long run with resizes still stays far below this.
    c.objects = hostlib::countGLObjects(16384);
    std::sort(frameMs.begin(), frameMs.end());
    c.medianMs = percentile(frameMs, 0.5);
    c.p99Ms = percentile(frameMs, 0.99);
    c.worstMs = frameMs.empty() ? 0 : frameMs.back();
    c.failedCalls = failedCalls;
    return c;
}

std::string tableHeader()
{
    return "| frame | resident MB | heap MB in use / held | programs | shaders | textures | framebuffers | renderbuffers | buffers | vertex "
           "arrays | queries | frame ms median | 99th | worst | failed calls |\n"
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
}

// The order of the values must follow tableHeader's 15 columns; the two heap figures share one.
std::string tableRow(const Checkpoint& c)
{
    char row[256];
    std::snprintf(row, sizeof row, "| %d | %.0f | %.0f / %.0f | %d | %d | %d | %d | %d | %d | %d | %d | %.1f | %.1f | %.1f | %d |\n",
                  c.frame, c.residentMB, c.heapInUseMB, c.heapHeldMB, c.objects.programs, c.objects.shaders, c.objects.textures,
                  c.objects.framebuffers, c.objects.renderbuffers, c.objects.buffers, c.objects.vertexArrays,
                  c.objects.queries, c.medianMs, c.p99Ms, c.worstMs, c.failedCalls);
    return row;
}

std::string growthSummary(const std::vector<Checkpoint>& checkpoints, int sinceFrame, double memorySlackMB)
{
    auto since = std::find_if(checkpoints.begin(), checkpoints.end(),
                              [sinceFrame](const Checkpoint& c) { return c.frame >= sinceFrame; });
    // An empty vector also ends here, so back() below has an element.
    if (since == checkpoints.end() || checkpoints.size() < 2)
        return "too few checkpoints after frame " + std::to_string(sinceFrame) + "\n";
    const Checkpoint& last = checkpoints.back();
    std::string text;
    int grew = 0;
    for (const Figure& figure : kFigures) {
        const double from = figure.value(*since), to = figure.value(last);
        // Targets of the pool come and go with the settings: growth is more than the run had
        // ever reached by `sinceFrame`.
        double reached = from;
        // The range includes `since` itself. With 40, 52 and 45 textures up to there and 50 at the
        // end, the peak is 52 and nothing grew, though the line prints +5.
        for (auto it = checkpoints.begin(); it != since + 1; ++it)
            reached = std::max(reached, figure.value(*it));
        const double slack = figure.megabytes ? memorySlackMB : 0.0;
        // Strictly above: with a slack of 8 and a peak of 200 MB, 208 passes and 209 counts as
        // grown. Object counts have no slack.
        const bool grows = to > reached + slack;
        grew += grows ? 1 : 0;
        char line[200];
        std::snprintf(line, sizeof line, "- %s: %.0f at frame %d (at most %.0f until then), %.0f at frame %d (%+.0f)%s\n",
                      figure.name, from, since->frame, reached, to, last.frame, to - from, grows ? ": grew" : "");
        text += line;
    }
    text += grew == 0 ? "nothing grew after frame " + std::to_string(since->frame) + "\n"
                      : std::to_string(grew) + " figure(s) grew after frame " + std::to_string(since->frame) + "\n";
    return text;
}

}  // namespace qplongplay
