// PNG files of RGBA8 pictures, for golden frames and what a failed comparison leaves behind.
// Pictures are kept bottom row first, as GL reads them; the files are top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qptest {

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width × height × 4 bytes, bottom row first
};

// Writes the picture as an RGBA PNG, creating the folder when needed. False with *error on failure.
bool writePng(const std::string& path, const RgbaImage& image, std::string* error);

// Reads an RGBA PNG (any PNG is expanded to RGBA). False with *error on failure.
bool readPng(const std::string& path, RgbaImage* image, std::string* error);

}  // namespace qptest
