// "frame i/N, fps, ETA" on standard error. On a terminal the line is rewritten in place a few
// times a second; into a file or pipe a line is written every tenth of the run instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace qprender {

class ProgressLine {
public:
    // total: the expected frame count, 0 when unknown.
    ProgressLine(uint64_t total, std::FILE* stream);
    void update(uint64_t framesDone);
    // Ends the line (the last update stays visible).
    void finish(uint64_t framesDone);
    // Moves off a line being rewritten in place, so that a message that follows stands alone.
    void breakLine();

private:
    void print(uint64_t framesDone, bool last);
    using Clock = std::chrono::steady_clock;
    uint64_t total_;
    std::FILE* stream_;
    bool terminal_;
    Clock::time_point started_;
    Clock::time_point lastPrinted_;
    uint64_t lastTenth_ = 0;
    bool printedInPlace_ = false;
};

}  // namespace qprender
