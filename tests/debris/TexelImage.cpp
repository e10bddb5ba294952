/*
 * Keeps an image as one flat float array, four floats per texel, row after row, and models on the
 * CPU what GL does with it. Sampling reads through texel, whose clamping supplies the
 * clamp-to-edge borders. The two free functions reproduce storage rounding and touch no image.
 */
#include "TexelImage.h"

#include <algorithm>
#include <cmath>

namespace debris_test {

TexelImage::TexelImage(int w, int h, const Rgba& fill) : width(w), height(h), rgba(4 * static_cast<size_t>(w) * h) {
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = fill[i % 4];
}

Rgba TexelImage::texel(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const size_t i = 4 * (static_cast<size_t>(y) * width + x);
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// x and y must lie inside the image: unlike texel, nothing is clamped here.
void TexelImage::set(int x, int y, const Rgba& value) {
    const size_t i = 4 * (static_cast<size_t>(y) * width + x);
    for (size_t c = 0; c < 4; ++c) rgba[i + c] = value[c];
}

Rgba TexelImage::sampleLinear(double u, double v) const {
    // Puts texel centres on whole numbers: with width 4, u = 0.5 gives 1.5, an even blend of
    // texels 1 and 2.
    const double x = u * width - 0.5;
    const double y = v * height - 0.5;
    // floor rather than a truncating cast, so that u = 0 (x = -0.5) starts at texel -1, which
    // clamps to 0.
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double ax = x - x0, ay = y - y0;
    const int i = static_cast<int>(x0), j = static_cast<int>(y0);
    const Rgba a = texel(i, j), b = texel(i + 1, j), c = texel(i, j + 1), d = texel(i + 1, j + 1);
    Rgba out{};
    for (size_t k = 0; k < 4; ++k) {
        const double bottom = a[k] * (1.0 - ax) + b[k] * ax;
        const double top = c[k] * (1.0 - ax) + d[k] * ax;
        out[k] = static_cast<float>(bottom * (1.0 - ay) + top * ay);
    }
    return out;
}

float unorm8(float v) { return static_cast<float>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) / 255.0f; }

float halfFloat(float v) {
    // Round to 11 significant bits; the test data stays in the normal half range.
    if (v == 0.0f) return 0.0f;
    int exponent = 0;
    const double mantissa = std::frexp(static_cast<double>(v), &exponent);
    // Ties go to even in the default rounding mode: 2049 is 2049/4096 with exponent 12, scaled to
    // 1024.5, rounded to 1024 and returned as 2048.
    return static_cast<float>(std::ldexp(std::nearbyint(std::ldexp(mantissa, 11)), exponent - 11));
}

}  // namespace debris_test
