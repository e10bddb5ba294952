/*
 * Puts a parsed image into memory, runs it and takes it down again. The constructor reserves one
 * zeroed, writable block, copies the segments in, applies rebases and binds, sets up
 * thread-locals, and only then sets the final protections and runs the initialisers. That order
 * matters, since fixups and thread-local descriptors are written into pages that may end up
 * read-only. Addresses in the file become pointers by subtracting the image's base address and
 * adding base_.
 */
#include "MachOLoadedImage.h"

#include "DarwinLibSystem.h"
#include "LoadError.h"
#include "MachOExports.h"
#include "MachOFixups.h"
#include "MachOFormat.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string_view>

// The machine's C library runs the functions registered with __cxa_atexit for one image.
extern "C" void __cxa_finalize(void* image);
extern char** environ;

namespace hostlib::macho {

namespace {

constexpr size_t kPageSize = 4096;

// Other bits are dropped, and no bits at all gives memory that cannot be accessed.
int hostProtection(int32_t machO)
{
    return ((machO & kProtRead) ? PROT_READ : 0) | ((machO & kProtWrite) ? PROT_WRITE : 0)
        | ((machO & kProtExecute) ? PROT_EXEC : 0);
}

// How Darwin calls an initialiser: argc, argv, envp, the "apple" strings, program variables.
using Initialiser = void (*)(int, const char**, char**, const char**, const void*);
using Terminator = void (*)();

}  // namespace

LoadedImage::LoadedImage(ParsedImage parsed, const std::string& path) : parsed_(std::move(parsed)), path_(path)
{
    // Rounded up to whole pages: a span of 0x3800 becomes 0x4000.
    span_ = (parsed_.vmSpan() + kPageSize - 1) / kPageSize * kPageSize;
    void* memory = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw LoadError(path + ": cannot map " + std::to_string(span_) + " bytes (" + std::strerror(errno) + ")");
    base_ = static_cast<uint8_t*>(memory);
    try {
        mapSegments();
        const MappedImage mapped{parsed_, base_};
        applyRebases(mapped);
        // Finds the address for each import. Null means that nothing here provides the symbol.
        applyBinds(mapped, [&](const Import& import) -> void* {
            if (import.ordinal == bind::kOrdinalSelf) {
                const std::optional<Export> own = findExport(parsed_, import.symbol);
                return own && !own->threadLocal && own->offset < span_ ? base_ + own->offset : nullptr;
            }
            if (import.ordinal == bind::kOrdinalFlatLookup || import.library == darwin::kLibSystemPath)
                return darwin::libSystemSymbol(import.symbol);
            return nullptr;  // a library other than libSystem: nothing here provides it
        });
        // Has to follow the fixups, whose results the template copies, and precede
        // protectSegments, because it writes to the image's descriptors.
        threadLocals_ = std::make_unique<ThreadLocals>(mapped);
        protectSegments();
        darwin::imageLoaded();
        // Set before the initialisers run, so that if one of them throws, undoLoad also undoes
        // what the earlier ones registered.
        initialised_ = true;
        runInitialisers();
    } catch (const LoadError& error) {
        undoLoad();
        throw LoadError(path + ": " + error.what());
    } catch (...) {
        undoLoad();
        throw;
    }
}

// Called from the constructor's handlers, because a constructor that throws never gets its
// destructor run.
void LoadedImage::undoLoad()
{
    if (initialised_) {
        __cxa_finalize(base_);  // what the initialisers that did run registered
        darwin::imageUnloaded();
    }
    threadLocals_.reset();
    munmap(base_, span_);
}

// Terminators and exit functions are code of the image, so they run first, while its memory and
// thread-locals still exist.
LoadedImage::~LoadedImage()
{
    runTerminators();
    __cxa_finalize(base_);
    threadLocals_.reset();
    // Code that still runs when a thread ends (thread_local destructors) must stay mapped.
    const bool keepMapped = darwin::imageUnloaded();
    if (!keepMapped)
        munmap(base_, span_);
}

// Bytes past fileSize are left alone: the fresh mapping is already zero, as zero-filled data
// needs. With a base address of 0x1000, a segment at 0x5000 lands at base_ + 0x4000.
void LoadedImage::mapSegments()
{
    const uint64_t imageBase = parsed_.baseAddress();
    for (const Segment& segment : parsed_.segments)
        if (segment.fileSize)
            std::memcpy(base_ + (segment.vmAddress - imageBase), parsed_.slice() + segment.fileOffset, segment.fileSize);
}

void LoadedImage::protectSegments()
{
    const uint64_t imageBase = parsed_.baseAddress();
    for (const Segment& segment : parsed_.segments) {
        if (!segment.vmSize)
            continue;
        int32_t protection = segment.initialProtection;
        // The fixups are in place by now, so these segments can lose write access.
        if (segment.flags & kSegmentReadOnlyAfterFixups)
            protection &= ~kProtWrite;
        // Rounding up cannot reach into another segment, since segments start on page boundaries
        // and do not overlap.
        const size_t size = (segment.vmSize + kPageSize - 1) / kPageSize * kPageSize;
        if (mprotect(base_ + (segment.vmAddress - imageBase), size, hostProtection(protection)) != 0)
            throw LoadError("cannot protect segment " + segment.name + " (" + std::strerror(errno) + ")");
    }
}

// Runs initialisers in file order, with no arguments but the real environment. One section type
// holds ready pointers, the other 32-bit offsets from the image's start.
void LoadedImage::runInitialisers()
{
    const char* noArguments[] = {nullptr};
    const char* appleStrings[] = {nullptr};
    for (const Section& section : parsed_.sections) {
        if (section.type == section::kInitialiserPointers) {
            auto* pointers = reinterpret_cast<Initialiser*>(base_ + (section.address - parsed_.baseAddress()));
            for (uint64_t index = 0; index < section.size / sizeof(Initialiser); ++index)
                pointers[index](0, noArguments, environ, appleStrings, nullptr);
        } else if (section.type == section::kInitialiserOffsets) {
            auto* offsets = reinterpret_cast<const uint32_t*>(base_ + (section.address - parsed_.baseAddress()));
            for (uint64_t index = 0; index < section.size / sizeof(uint32_t); ++index) {
                if (offsets[index] >= span_)
                    throw LoadError("an initialiser lies outside the image");
                reinterpret_cast<Initialiser>(base_ + offsets[index])(0, noArguments, environ, appleStrings, nullptr);
            }
        }
    }
}

// Runs in the reverse of file order: sections A with two entries and B with one give B0, A1, A0.
void LoadedImage::runTerminators()
{
    for (auto section = parsed_.sections.rbegin(); section != parsed_.sections.rend(); ++section) {
        if (section->type != section::kTerminatorPointers)
            continue;
        auto* pointers = reinterpret_cast<Terminator*>(base_ + (section->address - parsed_.baseAddress()));
        // Counts from size down to 1 and subtracts inside, as an unsigned index could never drop
        // below zero to end the loop.
        for (uint64_t index = section->size / sizeof(Terminator); index > 0; --index)
            pointers[index - 1]();
    }
}

// Looks up "_run" for "run". A missing name, a thread-local, an offset outside the image and
// unreadable export data all give null. The name itself must not be null.
void* LoadedImage::symbol(const char* name) const
{
    try {
        const std::optional<Export> found = findExport(parsed_, std::string("_") + name);
        if (!found || found->threadLocal || found->offset >= span_)
            return nullptr;
        return base_ + found->offset;
    } catch (const LoadError&) {
        return nullptr;
    }
}

}  // namespace hostlib::macho
