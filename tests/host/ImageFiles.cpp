/*
 * Converts between PNG files and RGBA pictures in memory, turning the row order over on the way in
 * and out. Both directions share one row flip, which undoes itself, so a picture written and read
 * back keeps its orientation. Failures come back as false with a message in *error, which must not
 * be null.
 */
#include "tests/host/ImageFiles.h"

#include <filesystem>
#include <system_error>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace qptest {

namespace {

// GL rows run bottom to top, PNG rows top to bottom.
std::vector<uint8_t> flipRows(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height)
{
    const size_t stride = size_t(width) * 4;
    std::vector<uint8_t> flipped(rows.size());
    // With height 3, row 0 goes to row 2, row 1 stays and row 2 goes to row 0.
    for (uint32_t y = 0; y < height; ++y)
        std::copy(rows.begin() + y * stride, rows.begin() + (y + 1) * stride,
                  flipped.begin() + (height - 1 - y) * stride);
    return flipped;
}

}  // namespace

bool writePng(const std::string& path, const RgbaImage& image, std::string* error)
{
    // flipRows and the PNG writer trust the dimensions, so a buffer of another size would be read
    // out of bounds. The size_t cast keeps the product from wrapping at 32 bits.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4) {
        *error = "not a complete RGBA picture";
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // A bare file name has no parent folder to create. A folder that already exists is no error.
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    if (ec) {
        *error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    const std::vector<uint8_t> topFirst = flipRows(image.rgba, image.width, image.height);
    if (!stbi_write_png(path.c_str(), int(image.width), int(image.height), 4, topFirst.data(), int(image.width) * 4)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readPng(const std::string& path, RgbaImage* image, std::string* error)
{
    int width = 0, height = 0, channels = 0;
    // The last argument makes stb return four channels whatever the file holds, so the size below
    // uses 4 and not `channels`.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        *error = "cannot read " + path + ": " + stbi_failure_reason();
        return false;
    }
    std::vector<uint8_t> topFirst(pixels, pixels + size_t(width) * height * 4);
    stbi_image_free(pixels);
    image->width = uint32_t(width);
    image->height = uint32_t(height);
    image->rgba = flipRows(topFirst, image->width, image->height);
    return true;
}

}  // namespace qptest
