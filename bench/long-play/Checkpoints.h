// What the long-play run notes every so many frames: the process's resident memory, the GL
// objects alive on the context by kind, and how long the frames since the last note took.
#pragma once

#include "hostlib/GLObjectCensus.h"

#include <string>
#include <vector>

namespace qplongplay {

struct Checkpoint {
    int frame = 0;  // frames played so far
    double residentMB = 0;
    // malloc's heap: what is allocated now, and what it holds from the system (freed blocks
    // it keeps included). Resident memory that is neither is mapped directly (driver code).
    double heapInUseMB = 0, heapHeldMB = 0;
    hostlib::GLObjectCensus objects;
    double medianMs = 0, p99Ms = 0, worstMs = 0;  // host frames since the last checkpoint
    int failedCalls = 0;                          // since the last checkpoint
};

// Taken after `frame` frames, with the host frame times since the last checkpoint.
Checkpoint takeCheckpoint(int frame, std::vector<double> frameMs, int failedCalls);

std::string tableHeader();
std::string tableRow(const Checkpoint& checkpoint);

// For each figure, its value at the first checkpoint at or after `sinceFrame` and at the last,
// and whether the last is above the most it had reached by then (memory by more than
// `memorySlackMB`).
std::string growthSummary(const std::vector<Checkpoint>& checkpoints, int sinceFrame, double memorySlackMB);

}  // namespace qplongplay
