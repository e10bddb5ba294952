/*
 * Takes renders from PNG files to one JPEG strip: each is blended over a backdrop, shrunk, placed
 * in a grid of equal cells and finally encoded. Between these steps pixels are tightly packed RGB
 * without row padding, so pixel (x, y) starts at (y * width + x) * 3. The two implementation
 * macros compile the stb code into this source file, so no other file of the same program may
 * define them.
 */
#include "Thumbnails.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace qpguide {

bool loadOverBackdrop(const std::string& path, const uint8_t backdrop[3], RgbImage* image, std::string* error)
{
    int width = 0, height = 0, channels = 0;
    // Asking for four channels gives RGBA whatever the file holds; a file without alpha comes back
    // with alpha 255 and hides the backdrop completely.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        *error = "cannot read " + path + ": " + stbi_failure_reason();
        return false;
    }
    image->width = width;
    image->height = height;
    image->rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const int alpha = pixels[i * 4 + 3];
        for (int c = 0; c < 3; ++c) {
            const int over = pixels[i * 4 + c] * alpha + backdrop[c] * (255 - alpha);
            // Adding 127 rounds to the nearest value. White at alpha 128 over 40 gives 255 * 128 +
            // 40 * 127 = 37720, which becomes 148, where plain division would cut it to 147.
            image->rgb[i * 3 + c] = static_cast<uint8_t>((over + 127) / 255);
        }
    }
    stbi_image_free(pixels);
    return true;
}

RgbImage shrink(const RgbImage& source, int width, int height)
{
    RgbImage out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    const double scaleX = static_cast<double>(source.width) / width;
    const double scaleY = static_cast<double>(source.height) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * scaleY, y1 = (y + 1) * scaleY;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * scaleX, x1 = (x + 1) * scaleX;
            double sum[3] = {0, 0, 0}, area = 0;
            // Capping at the source height keeps a rounding error in y1 from reaching a row beyond
            // the last; the columns are capped the same way.
            for (int sy = static_cast<int>(y0); sy < std::min(source.height, static_cast<int>(std::ceil(y1))); ++sy) {
                // The share of source row sy that lies inside y0..y1. Shrinking 5 rows to 2 gives
                // a scale of 2.5: target row 0 takes rows 0 and 1 in full and half of row 2, and
                // target row 1 takes the other half.
                const double wy = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
                for (int sx = static_cast<int>(x0); sx < std::min(source.width, static_cast<int>(std::ceil(x1))); ++sx) {
                    const double w = wy * (std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx)));
                    const uint8_t* p = &source.rgb[(static_cast<size_t>(sy) * source.width + sx) * 3];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * p[c];
                    area += w;
                }
            }
            for (int c = 0; c < 3; ++c)
                out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(area > 0 ? sum[c] / area : 0));
        }
    }
    return out;
}

RgbImage strip(const std::vector<RgbImage>& images, int gap, const uint8_t background[3], int columns)
{
    if (images.empty())
        return {};
    // The first image sets the cell size, and the copy below reads that many bytes from each
    // image, which is why all must match.
    const int cellWidth = images.front().width, cellHeight = images.front().height;
    const int count = static_cast<int>(images.size());
    const int perRow = columns > 0 ? std::min(columns, count) : count;
    // Rounds up: 5 images in 2 columns make (5 + 1) / 2 = 3 rows.
    const int rows = (count + perRow - 1) / perRow;
    RgbImage out{perRow * cellWidth + (perRow + 1) * gap, rows * cellHeight + (rows + 1) * gap, {}};
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (size_t i = 0; i < out.rgb.size(); ++i)
        out.rgb[i] = background[i % 3];
    // With cells of 320 x 180, a gap of 6 and 2 columns, image 3 lands in column 1 of row 1, at
    // left 6 + 326 = 332 and top 6 + 186 = 192.
    for (int k = 0; k < count; ++k) {
        const int left = gap + (k % perRow) * (cellWidth + gap);
        const int top = gap + (k / perRow) * (cellHeight + gap);
        for (int y = 0; y < cellHeight; ++y)
            std::copy_n(&images[k].rgb[static_cast<size_t>(y) * cellWidth * 3], cellWidth * 3,
                &out.rgb[(static_cast<size_t>(y + top) * out.width + left) * 3]);
    }
    return out;
}

bool writeJpeg(const std::string& path, const RgbImage& image, int quality)
{
    return stbi_write_jpg(path.c_str(), image.width, image.height, 3, image.rgb.data(), quality) != 0;
}

}  // namespace qpguide
