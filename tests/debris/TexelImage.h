// RGBA images on the CPU side of the debris tests: uploaded as textures, sampled the way GL
// samples them (bilinear between texel centres, clamp to edge) and fetched at exact texels.
#pragma once

#include <array>
#include <vector>

namespace debris_test {

using Rgba = std::array<float, 4>;

struct TexelImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;  // bottom row first

    TexelImage() = default;
    TexelImage(int w, int h, const Rgba& fill = {0, 0, 0, 0});
    Rgba texel(int x, int y) const;  // indices clamped to the edge
    void set(int x, int y, const Rgba& value);
    // GL_LINEAR with GL_CLAMP_TO_EDGE at texture coordinate (u, v), weights in double.
    Rgba sampleLinear(double u, double v) const;
};

// The value a GL_RGBA8 texture stores for v (round to nearest of 255 steps, clamped).
float unorm8(float v);
// The value a half float stores for v (round to nearest even).
float halfFloat(float v);

}  // namespace debris_test
