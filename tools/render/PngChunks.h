// What a PNG file's chunk headers say, read without decoding a pixel: whether the file is whole,
// the picture's size, and whether it is animated (an APNG, whose frames a still's reader drops).
#pragma once

#include <cstdint>
#include <string>

namespace qprender {

struct PngChunks {
    std::string damage;  // why the file is not a whole PNG; empty when it is
    uint32_t width = 0, height = 0;  // from its header
    bool animated = false;  // an animation control chunk comes before the picture data
};

// Walks the chunks from the signature to IEND within the file's size (a chunk header each, so
// that a long sequence costs little).
PngChunks readPngChunks(const std::string& path);

}  // namespace qprender
