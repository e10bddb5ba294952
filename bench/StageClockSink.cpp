#include "StageClockSink.h"

namespace qpbench {

const char* const kStageNames[kStageSlots] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};

namespace {

long long frameStartNs = 0;
long long readingNs[kStageSlots] = {};
int readingCount = 0;
bool inOrder = true;
int livingPiecesReading = -1;

// Pass marks with the time of the reading before each (a stage bracket or the previous pass).
struct PassReading {
    const char* name;
    int stage;
    long long startNs, endNs;
};
PassReading passReadings[kMaxPassReadings];
int passCount = 0;
long long lastReadingNs = 0;
bool passesLost = false;

long long nanosecondsOf(std::chrono::steady_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

void startStageFrame(std::chrono::steady_clock::time_point start)
{
    frameStartNs = nanosecondsOf(start);
    readingCount = 0;
    inOrder = true;
    passCount = 0;
    lastReadingNs = frameStartNs;
    passesLost = false;
    livingPiecesReading = -1;
}

StageTimes finishStageFrame(std::chrono::steady_clock::time_point end)
{
    StageTimes times;
    const long long endNs = nanosecondsOf(end);
    times.totalMs = static_cast<double>(endNs - frameStartNs) / 1e6;
    times.complete = inOrder && readingCount == kStageSlots && !passesLost;
    times.livingPieces = livingPiecesReading;
    if (!times.complete)
        return times;
    times.passCount = passCount;
    for (int i = 0; i < passCount; ++i)
        times.passes[i] = {passReadings[i].name, passReadings[i].stage,
                           static_cast<double>(passReadings[i].endNs - passReadings[i].startNs) / 1e6};
    times.setupMs = static_cast<double>(readingNs[0] - frameStartNs) / 1e6;
    for (int slot = 0; slot < kStageSlots; ++slot) {
        const long long next = slot + 1 < kStageSlots ? readingNs[slot + 1] : endNs;
        times.stageMs[slot] = static_cast<double>(next - readingNs[slot]) / 1e6;
    }
    return times;
}

}  // namespace qpbench

// Looked up by the plugin's benchmark variant with dlsym; the steady clock is the same one
// the bench reads, since both live in this process.
extern "C" __attribute__((visibility("default"))) void qpBenchStageClockSink(int slot, long long steadyNanoseconds)
{
    using namespace qpbench;
    if (slot != readingCount || readingCount >= kStageSlots) {
        inOrder = false;
        return;
    }
    readingNs[readingCount++] = steadyNanoseconds;
    lastReadingNs = steadyNanoseconds;
}

extern "C" __attribute__((visibility("default"))) void qpBenchPassClockSink(const char* pass, long long steadyNanoseconds)
{
    using namespace qpbench;
    if (passCount >= kMaxPassReadings || readingCount == 0) {
        passesLost = true;
        return;
    }
    passReadings[passCount++] = {pass, readingCount - 1, lastReadingNs, steadyNanoseconds};
    lastReadingNs = steadyNanoseconds;
}

// The benchmark build's debris step reads its pieces' life back and reports how many live.
extern "C" __attribute__((visibility("default"))) void qpBenchDebrisPiecesSink(int livingPieces)
{
    qpbench::livingPiecesReading = livingPieces;
}
