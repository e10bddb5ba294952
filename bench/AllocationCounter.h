// Counts heap allocations made through operator new on the benchmark's thread while a
// window is open. The bench binary replaces the global operator new/delete (exported from the
// executable, so the plugin's own calls land here too) and, when asked, keeps the call stacks
// of the first few allocations for the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qpbench {

struct AllocationCount {
    uint64_t allocations = 0;
    uint64_t bytes = 0;
};

// Opens the counting window on this thread; `keepStacks` also records call stacks.
void beginAllocationWindow(bool keepStacks);
// Closes it and answers what was allocated inside.
AllocationCount endAllocationWindow();

// The call stacks recorded since the last clear, one entry per distinct stack, each a list
// of "module+0xoffset" frames with function and source line where addr2line can tell.
struct AllocationSite {
    uint64_t hits = 0;
    uint64_t bytes = 0;
    std::vector<std::string> frames;
};
std::vector<AllocationSite> recordedAllocationSites();
void clearAllocationSites();

}  // namespace qpbench
