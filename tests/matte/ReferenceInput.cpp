/*
 * Works out on the CPU the values that a picture and a matte give when sampled as textures. One
 * bilinear filter serves all three entry points and leaves storage order to the texel reader
 * passed in. Picture bytes are already bottom row first, so they are read directly, while tensors
 * have row 0 at the top and need a vertical flip.
 */
#include "ReferenceInput.h"

#include <algorithm>
#include <cmath>

namespace qp::test {
namespace {

// Bilinear filtering with clamp to edge; texel(x, y) with y counted from the bottom.
template <typename Texel>
float bilinear(int width, int height, float u, float v, Texel texel)
{
    // Subtracting 0.5 puts texel centres on whole numbers. With width 4, u = 0 gives x = -0.5, x0
    // = -1 and fx = 0.5, and both taps clamp to texel 0. Truncating instead of flooring would give
    // x0 = 0 and a negative weight.
    const float x = u * width - 0.5f, y = v * height - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int tx, int ty) { return texel(std::clamp(tx, 0, width - 1), std::clamp(ty, 0, height - 1)); };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

}  // namespace

ReferenceTensor referenceInput(const std::vector<unsigned char>& rgba, int width, int height,
                               const fx::matte::TensorShape& shape, const std::array<float, 4>& crop)
{
    ReferenceTensor in = makeTensor(shape);
    const float cropWidth = crop[2] - crop[0], cropHeight = crop[3] - crop[1];
    const float du = 0.25f / shape.width * cropWidth, dv = 0.25f / shape.height * cropHeight;
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x) {
            const float cu = crop[0] + (x + 0.5f) / shape.width * cropWidth;
            // Tensor rows and the crop count down from the top, but v counts up: with two rows and
            // the full crop, row 0 lands at v = 0.75.
            const float cv = 1.0f - (crop[1] + (y + 0.5f) / shape.height * cropHeight);
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                for (int t = 0; t < 4; ++t) {
                    const float u = std::clamp(cu + (t % 2 ? du : -du), 0.5f / width, 1.0f - 0.5f / width);
                    const float v = std::clamp(cv + (t < 2 ? -dv : dv), 0.5f / height, 1.0f - 0.5f / height);
                    sum += bilinear(width, height, u, v, [&](int tx, int ty) {
                        // Four bytes per pixel; c stops at 2, so alpha is never read.
                        return rgba[(static_cast<size_t>(ty) * width + tx) * 4 + c] / 255.0f;
                    });
                }
                in.at(y, x, c) = sum / 4;
            }
        }
    return in;
}

float samplePicture(const std::vector<unsigned char>& rgba, int width, int height, float u, float v, int c)
{
    return bilinear(width, height, u, v,
                    [&](int tx, int ty) { return rgba[(static_cast<size_t>(ty) * width + tx) * 4 + c] / 255.0f; });
}

float sampleMatte(const ReferenceTensor& matte, float u, float v)
{
    return bilinear(matte.width, matte.height, u, v,
                    [&](int tx, int ty) { return matte.at(matte.height - 1 - ty, tx, 0); });
}

}  // namespace qp::test
