/*
 * Judges a PNG by hopping from chunk header to chunk header, never reading the picture data.
 * readPngChunks settles size and opening, then walkChunks fills in the result and returns the
 * damage text.
 */
#include "PngChunks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qprender {

namespace {

uint32_t bigEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

std::string walkChunks(std::FILE* file, uint64_t size, PngChunks* chunks)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char header[16];
    if (std::fread(header, 1, 8, file) != 8 || std::memcmp(header, kSignature, 8) != 0)
        return "it is not a PNG file";
    bool pictureSeen = false;
    uint64_t at = 8;
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each.
    while (at + 12 <= size) {
        if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8)
            return "it cannot be read to its end";
        // The first chunk, IHDR, starts at 8 with 13 data bytes, so the next is at 8 + 12 + 13 =
        // 33. The sum is 64-bit and cannot wrap for a huge length.
        const uint64_t next = at + 12 + bigEndian32(header);
        if (next > size)
            break;
        const unsigned char* type = header + 4;
        // The second read continues right after the type, where width and height stand.
        if (std::memcmp(type, "IHDR", 4) == 0 && std::fread(header + 8, 1, 8, file) == 8) {
            chunks->width = bigEndian32(header + 8);
            chunks->height = bigEndian32(header + 12);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // An acTL counts only before the first IDAT.
            pictureSeen = true;
        } else if (std::memcmp(type, "acTL", 4) == 0 && !pictureSeen) {
            chunks->animated = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return {};
        }
        at = next;
    }
    return "it is cut short (no end of image)";
}

}  // namespace

PngChunks readPngChunks(const std::string& path)
{
    PngChunks chunks;
    std::error_code failure;
    const uint64_t size = std::filesystem::file_size(path, failure);
    if (failure) {
        chunks.damage = failure.message();
        return chunks;
    }
    if (size == 0) {
        chunks.damage = "it is empty";
        return chunks;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        chunks.damage = std::strerror(errno);
        return chunks;
    }
    chunks.damage = walkChunks(file, size, &chunks);
    std::fclose(file);
    return chunks;
}

}  // namespace qprender
