// A Mach-O file read and checked, before anything is mapped: the slice for the wanted
// architecture, its segments and sections, the libraries it links and where its fixups and
// exports lie. Every offset and size is checked against the slice, so that a damaged or
// hostile file is refused with a LoadError rather than read out of bounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostlib::macho {

struct Segment {
    std::string name;
    uint64_t vmAddress = 0, vmSize = 0;
    uint64_t fileOffset = 0, fileSize = 0;  // from the start of the slice
    int32_t initialProtection = 0;
    uint32_t flags = 0;
};

struct Section {
    std::string segmentName, name;
    uint64_t address = 0, size = 0;
    uint32_t type = 0;  // the low byte of the flags
};

// A part of the slice (the link-edit data of one kind), already checked to lie inside it.
struct ByteRange {
    uint64_t offset = 0, size = 0;
};

struct ParsedImage {
    std::vector<uint8_t> file;  // the whole file; the slice starts at sliceOffset
    uint64_t sliceOffset = 0, sliceSize = 0;
    uint32_t fileType = 0;
    std::vector<Segment> segments;  // in load command order: the fixups' segment numbers
    std::vector<Section> sections;
    std::vector<std::string> dylibs;  // in load command order: the binds' library ordinals
    ByteRange rebases, binds, weakBinds, lazyBinds, exports;

    const uint8_t* slice() const { return file.data() + sliceOffset; }
    const uint8_t* at(const ByteRange& range) const { return slice() + range.offset; }
    // The lowest segment address: what the image's addresses are relative to.
    uint64_t baseAddress() const;
    uint64_t vmSpan() const;  // from the base to the end of the highest segment
};

// The name the architecture goes by in messages ("x86_64", "arm64", or the number).
std::string cpuTypeName(uint32_t cpuType);

// Picks the slice for cpuType out of a universal file (or takes a single image of that type)
// and checks it. Throws LoadError.
ParsedImage parseMachO(std::vector<uint8_t> file, uint32_t cpuType, const std::string& path);

}  // namespace hostlib::macho
