// The image's fixups, applied to its mapped segments: rebases (pointers inside the image moved
// by the distance it was loaded from its link address) and binds (pointers to imported
// symbols), read from the rebase and bind opcode streams of the dyld information.
#pragma once

#include "MachOImage.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace hostlib::macho {

// The image as mapped: segment i of the file starts at base + (vmAddress - image base).
struct MappedImage {
    const ParsedImage& parsed;
    uint8_t* base;
    // Where an image address lands in memory; the pointer-sized slot at segment + offset must
    // lie inside that segment (LoadError otherwise).
    uint8_t* slot(uint64_t segmentIndex, uint64_t offset, const char* what) const;
    uint8_t* address(uint64_t imageAddress) const { return base + (imageAddress - parsed.baseAddress()); }
};

struct Import {
    int ordinal;               // 1..n: the n-th linked library; 0 or negative: a special lookup
    std::string_view library;  // the linked library's path; empty for special ordinals
    std::string_view symbol;   // as the image spells it, with its leading underscore
    bool weak;                 // may stay unresolved (then it is bound to 0)
};

// Finds an import's address, or null when nothing provides it.
using ImportResolver = std::function<void*(const Import&)>;

void applyRebases(const MappedImage& image);

// Applies the non-lazy and the lazy binds (all at load: nothing is bound on first call). Every
// unresolved import is collected, and one LoadError names them all.
void applyBinds(const MappedImage& image, const ImportResolver& resolve);

}  // namespace hostlib::macho
