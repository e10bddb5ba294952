// The developer's per-stage GPU timing: with "FX_PASS_TIMES" in the environment when the
// library loads (any value, empty included), every stage of every frame is measured with a
// GL_TIME_ELAPSED query, and every 30 frames the averages go to standard error as
//   passes ms: stab … fields … hist … pre … state … main … blit … debris …
// Frames of all instances count towards the same 30. Off, it costs one test per call.
#pragma once

#include <cstdint>
#include <vector>

namespace fx {

class PassTimer {
public:
    static constexpr int kSlots = 8;           // one per frame stage, in stage order
    static constexpr int kReportsPerLine = 30;

    explicit PassTimer(bool enabled) : enabled_(enabled) {}

    bool Enabled() const { return enabled_; }

    // Entering the stage of this slot: the running query ends and the slot's own begins.
    void Bracket(int slot)
    {
        if (enabled_)
            BracketTimed(slot);
    }
    // At the end of a drawn frame: ends the last query and collects the frame's times (this
    // waits for the GPU); every 30th report prints the averages.
    void Report()
    {
        if (enabled_)
            ReportTimed();
    }
    // GL de-initialisation: the current context's query names are deleted, so that none
    // outlives the context that made them; an instance still rendering there makes new ones.
    void ReleaseCurrentContext()
    {
        if (enabled_)
            ReleaseCurrentContextQueries();
    }

private:
    // Query names are only valid in the context that generated them, and a host may render
    // instances on several unshared contexts.
    struct ContextQueries {
        void* context = nullptr;
        uint32_t names[kSlots] = {};
        bool used[kSlots] = {};
        int openSlot = -1;
    };

    void BracketTimed(int slot);
    void ReportTimed();
    void ReleaseCurrentContextQueries();
    ContextQueries* FindCurrentContext();
    void EndOpenQuery(ContextQueries& queries);

    bool enabled_;
    std::vector<ContextQueries> contexts_;
    double totalsMs_[kSlots] = {};  // every instance's and context's, since the last line
    int reportCount_ = 0;
};

// The process's timer; its switch was read when the library was loaded.
PassTimer& processPassTimer();

}  // namespace fx
