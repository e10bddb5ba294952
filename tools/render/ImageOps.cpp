/*
 * Converts whole RGBA8 buffers in place between straight and premultiplied alpha, turns their row
 * order over, and drops alpha for encoders that take RGB. The loops step four bytes at a time and
 * leave out an incomplete last pixel.
 */
#include "ImageOps.h"

#include <algorithm>

namespace qprender {

void premultiply(std::vector<uint8_t>& rgba)
{
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
        for (size_t c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * alpha + 127) / 255);
    }
}

void unpremultiply(std::vector<uint8_t>& rgba)
{
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            if (alpha == 0) {
                rgba[i + c] = 0;
                continue;
            }
            // Half the divisor rounds to nearest: 100 at alpha 128 gives 25564 / 128 = 199. A
            // colour above its alpha would pass 255, hence the clamp.
            const unsigned straight = (rgba[i + c] * 255u + alpha / 2) / alpha;
            rgba[i + c] = static_cast<uint8_t>(std::min(straight, 255u));
        }
    }
}

void flipRows(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
{
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    if (rgba.size() < rowBytes * height)
        return;
    // Height 0 starts both at 0, so nothing runs and height - 1 cannot wrap; an odd middle row
    // stays.
    for (uint32_t top = 0, bottom = height ? height - 1 : 0; top < bottom; ++top, --bottom)
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * rowBytes),
            rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowBytes),
            rgba.begin() + static_cast<std::ptrdiff_t>(bottom * rowBytes));
}

bool isOpaque(const std::vector<uint8_t>& rgba)
{
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255)
            return false;
    return true;
}

std::vector<uint8_t> premultipliedOverBlack(const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
            rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    return rgb;
}

}  // namespace qprender
