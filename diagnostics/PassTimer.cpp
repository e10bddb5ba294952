#include "diagnostics/PassTimer.h"

#include "diagnostics/PlatformFiles.h"
#include "framework/CurrentGLContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace fx {

namespace {

// Read during the library's static initialisation; later changes to the environment are ignored.
PassTimer processTimer(environmentValue("FX_PASS_TIMES").has_value());

}  // namespace

PassTimer& processPassTimer() { return processTimer; }

PassTimer::ContextQueries* PassTimer::FindCurrentContext()
{
    void* const context = currentGLContext();
    if (!context)
        return nullptr;
    for (ContextQueries& queries : contexts_)
        if (queries.context == context)
            return &queries;
    return nullptr;
}

void PassTimer::EndOpenQuery(ContextQueries& queries)
{
    if (queries.openSlot < 0)
        return;
    glEndQuery(GL_TIME_ELAPSED);
    queries.openSlot = -1;
}

void PassTimer::BracketTimed(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    ContextQueries* queries = FindCurrentContext();
    if (!queries) {
        void* const context = currentGLContext();
        if (!context)
            return;
        ContextQueries made;
        made.context = context;
        glGenQueries(kSlots, made.names);
        contexts_.push_back(made);
        queries = &contexts_.back();
    }
    if (queries->openSlot < 0) {
        // Only one GL_TIME_ELAPSED query may run at a time: a host timing its own work around
        // ours leaves the frame unmeasured rather than meeting a GL error.
        GLint running = 0;
        glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &running);
        if (running != 0)
            return;
    }
    EndOpenQuery(*queries);
    // The earlier stages' draws are handed over first: a CPU rasteriser runs a framebuffer's
    // draws when it switches or flushes, and a query begun among them would count their time.
    glFlush();
    glBeginQuery(GL_TIME_ELAPSED, queries->names[slot]);
    queries->used[slot] = true;
    queries->openSlot = slot;
}

void PassTimer::ReportTimed()
{
    if (ContextQueries* queries = FindCurrentContext()) {
        EndOpenQuery(*queries);
        for (int slot = 0; slot < kSlots; ++slot) {
            // A slot not entered since the last report has no new result to read and adds nothing
            // to its total.
            if (!queries->used[slot])
                continue;
            GLuint64 nanoseconds = 0;
            glGetQueryObjectui64v(queries->names[slot], GL_QUERY_RESULT, &nanoseconds);
            totalsMs_[slot] += static_cast<double>(nanoseconds) / 1e6;
            queries->used[slot] = false;
        }
    }
    if (++reportCount_ % kReportsPerLine != 0)
        return;
    // The divisor counts reports, not measurements: a stage that takes 3 ms in 10 of 30 frames
    // prints as 1.000.
    const double n = kReportsPerLine;
    std::fprintf(stderr,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                 totalsMs_[0] / n, totalsMs_[1] / n, totalsMs_[2] / n, totalsMs_[3] / n, totalsMs_[4] / n,
                 totalsMs_[5] / n, totalsMs_[6] / n, totalsMs_[7] / n);
    std::fflush(stderr);
    std::fill(std::begin(totalsMs_), std::end(totalsMs_), 0.0);
}

void PassTimer::ReleaseCurrentContextQueries()
{
    ContextQueries* queries = FindCurrentContext();
    if (!queries)
        return;
    EndOpenQuery(*queries);
    glDeleteQueries(kSlots, queries->names);
    // The pointer difference is the entry's index. Erasing moves the later entries, so a pointer
    // from FindCurrentContext must not be used after this.
    contexts_.erase(contexts_.begin() + (queries - contexts_.data()));
}

}  // namespace fx
