/*
 * Replaces the global operator new and delete with versions backed by malloc that feed a
 * per-thread counter and, when asked, a table of call stacks. Each form of new goes through
 * allocate or allocateAligned, which note the request first and then obtain the memory. Requests
 * count only between beginAllocationWindow and endAllocationWindow on the same thread. The stack
 * table outlives a window and is emptied only by clearAllocationSites, so the stacks can be turned
 * into text after the measured work is over.
 */
#include "AllocationCounter.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace qpbench {

namespace {

constexpr int kMaxSites = 16;
// Deeper stacks are cut here, so two stacks that differ only beyond frame 24 share one entry.
constexpr int kMaxDepth = 24;

// Only the first depth entries of frames are meaningful; the rest may be left over from an earlier
// use of the slot.
struct RecordedStack {
    void* frames[kMaxDepth];
    int depth = 0;
    uint64_t hits = 0;
    uint64_t bytes = 0;
};

// Fixed storage: recording an allocation must not allocate.
RecordedStack recordedStacks[kMaxSites];
int recordedCount = 0;

// Per thread, so an allocation on a thread that opened no window is served but not counted.
thread_local bool windowOpen = false;
thread_local bool keepingStacks = false;
thread_local bool insideHook = false;  // backtrace() may allocate on its first call
thread_local AllocationCount windowCount;

// Merges by exact match of depth and every frame address. Two requests of 32 and 64 bytes from one
// stack become a single entry with hits 2 and bytes 96.
void recordStack(std::size_t size)
{
    void* frames[kMaxDepth];
    const int depth = backtrace(frames, kMaxDepth);
    for (int i = 0; i < recordedCount; ++i) {
        RecordedStack& known = recordedStacks[i];
        bool same = known.depth == depth;
        for (int f = 0; same && f < depth; ++f)
            same = known.frames[f] == frames[f];
        if (same) {
            ++known.hits;
            known.bytes += size;
            return;
        }
    }
    // With the table full a new stack is dropped, while known stacks keep gathering hits and
    // windowCount still includes the request.
    if (recordedCount == kMaxSites)
        return;
    RecordedStack& made = recordedStacks[recordedCount++];
    for (int f = 0; f < depth; ++f)
        made.frames[f] = frames[f];
    made.depth = depth;
    made.hits = 1;
    made.bytes = size;
}

void noteAllocation(std::size_t size)
{
    if (!windowOpen || insideHook)
        return;
    // Raised before any recording, so an operator new reached from within returns at the check
    // above instead of recursing.
    insideHook = true;
    ++windowCount.allocations;
    windowCount.bytes += size;
    if (keepingStacks)
        recordStack(size);
    insideHook = false;
}

void* allocate(std::size_t size)
{
    noteAllocation(size);
    // malloc(0) may return null, which would look like exhausted memory here, while operator new
    // must return a non-null pointer even for size 0.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    noteAllocation(size);
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at alignment 64
    // give 163 / 64 * 64 = 128. The count above keeps the 100 that were asked for.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* memory = std::aligned_alloc(align, rounded == 0 ? align : rounded))
        return memory;
    throw std::bad_alloc();
}

// "addr2line" turns a module offset into function and line when the module has symbols.
std::string describeFrame(void* address)
{
    Dl_info info{};
    // An address that lies in no loaded module has no offset to report.
    if (!dladdr(address, &info) || !info.dli_fname)
        return "?";
    // Return addresses point after the call; one byte back lands inside it.
    const auto offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(offset));
    std::string module = info.dli_fname;
    // Keeps the file name only: "/opt/fx.so" at 0x1a2f becomes "fx.so+0x1a2f". Without a slash,
    // npos + 1 wraps to 0 and the whole name stays.
    std::string text = module.substr(module.find_last_of('/') + 1) + "+" + hex;
    const std::string command = "addr2line -C -f -s -e '" + module + "' " + hex + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char function[512] = {}, line[512] = {};
        // With -f the tool prints two lines for an address, the function and then file:line; the
        // text is extended only when both arrive.
        if (std::fgets(function, sizeof function, pipe) && std::fgets(line, sizeof line, pipe)) {
            std::string f(function), l(line);
            while (!f.empty() && (f.back() == '\n' || f.back() == '\r')) f.pop_back();
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            if (f != "??")
                text += " " + f;
            if (l.rfind("??", 0) != 0)
                text += " (" + l + ")";
        }
        pclose(pipe);
    }
    return text;
}

}  // namespace

void beginAllocationWindow(bool keepStacks)
{
    windowCount = {};
    keepingStacks = keepStacks;
    windowOpen = true;
}

AllocationCount endAllocationWindow()
{
    windowOpen = false;
    keepingStacks = false;
    return windowCount;
}

// Call it with the window closed: the strings and vectors built here allocate through the replaced
// operator new and would otherwise be counted, and recorded too if stacks are kept.
std::vector<AllocationSite> recordedAllocationSites()
{
    std::vector<AllocationSite> sites;
    for (int i = 0; i < recordedCount; ++i) {
        AllocationSite site;
        site.hits = recordedStacks[i].hits;
        site.bytes = recordedStacks[i].bytes;
        // Frames 0-2 are this file and the replaced operator new.
        for (int f = 3; f < recordedStacks[i].depth; ++f)
            site.frames.push_back(describeFrame(recordedStacks[i].frames[f]));
        sites.push_back(std::move(site));
    }
    return sites;
}

// Old entries stay in memory; recordStack overwrites depth, hits and bytes when it takes a slot
// again.
void clearAllocationSites() { recordedCount = 0; }

}  // namespace qpbench

// The replaced global allocation functions. Default visibility and the executable's exported
// dynamic symbols make the loaded plugin call these rather than the C++ runtime's.
#define QP_BENCH_EXPORT __attribute__((visibility("default")))

QP_BENCH_EXPORT void* operator new(std::size_t size) { return qpbench::allocate(size); }
QP_BENCH_EXPORT void* operator new[](std::size_t size) { return qpbench::allocate(size); }
QP_BENCH_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The function is noexcept, so a bad_alloc that escaped would end the program; the nothrow
    // form reports failure as null.
    try {
        return qpbench::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
QP_BENCH_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return qpbench::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
QP_BENCH_EXPORT void* operator new(std::size_t size, std::align_val_t alignment)
{
    return qpbench::allocateAligned(size, alignment);
}
QP_BENCH_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return qpbench::allocateAligned(size, alignment);
}
// Memory from malloc and from aligned_alloc both go back through free, so every form of delete can
// ignore size and alignment. Frees are not counted: a window tells what was requested, not what is
// still held.
QP_BENCH_EXPORT void operator delete(void* memory) noexcept { std::free(memory); }
QP_BENCH_EXPORT void operator delete[](void* memory) noexcept { std::free(memory); }
QP_BENCH_EXPORT void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
QP_BENCH_EXPORT void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
QP_BENCH_EXPORT void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
QP_BENCH_EXPORT void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
QP_BENCH_EXPORT void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
QP_BENCH_EXPORT void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
QP_BENCH_EXPORT void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
QP_BENCH_EXPORT void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
