// The image's exported symbols, looked up by name in its export trie (a prefix tree of the
// names, each leaf holding the symbol's offset from the image's base).
#pragma once

#include "MachOImage.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace hostlib::macho {

struct Export {
    uint64_t offset;  // from the image's base address
    bool threadLocal;
};

// The export of that exact name (leading underscore included), or nothing. Re-exports and
// resolver stubs are not followed (nothing here links against another image). Throws
// LoadError when the trie is damaged on the way to the name.
std::optional<Export> findExport(const ParsedImage& image, std::string_view name);

}  // namespace hostlib::macho
