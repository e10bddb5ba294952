#include "RenderScenes.h"

#include "AtlasReference.h"

namespace debris_test {

TexelImage subjectCanvas(int width, int height) {
    TexelImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            Rgba c{0, 0, 0, 0};
            if (u < 0.45f) c = {0.2f + 0.6f * u, 0.3f + 0.4f * v, (x / 3) % 2 ? 0.7f : 0.3f, 1.0f};
            else if (u < 0.6f) c = {0.05f, 0.1f + 0.2f * v, 0.15f, 0.5f};
            else if (v > 0.85f) c = {0.3f, 0.1f, 0.05f, 0.1f};
            for (float& channel : c) channel = unorm8(channel);
            image.set(x, y, c);
        }
    return image;
}

TexelImage gradientAtlas() {
    TexelImage image(kAtlasWidth, kAtlasHeight);
    for (int y = 0; y < kAtlasHeight; ++y)
        for (int x = 0; x < kAtlasWidth; ++x) {
            const int i = (y / 32) * kAtlasColumns + x / 32;
            const float lx = (x % 32 + 0.5f) / 32.0f, ly = (y % 32 + 0.5f) / 32.0f;
            const float a = i % 5 == 0 ? 0.6f : 1.0f;
            Rgba c{(0.25f + 0.5f * lx) * a, (0.2f + 0.6f * static_cast<float>(i % 7) / 6.0f) * a, (0.35f + 0.45f * ly) * a, a};
            for (float& channel : c) channel = unorm8(channel);
            image.set(x, y, c);
        }
    return image;
}

DebrisState stateOf(const std::vector<RenderPiece>& pieces) {
    DebrisState state;
    for (const RenderPiece& p : pieces) {
        state.set(kS0, p.index, {p.x, p.y, p.vx, p.vy});
        state.set(kS1, p.index, {p.life, 3.0f, p.ang, 0.5f});
        state.set(kS2, p.index, {p.size, p.sd, 0.0f, 1.0f});
        state.set(kS3, p.index, {p.z, 0.1f, p.tilt, 0.2f});
    }
    return state;
}

std::vector<RenderPiece> mixedPieces() {
    return {
        //  i   x      y      vx     vy     life   ang   size   sd     z      tilt
        {3, 0.25f, 0.6f, 0.0f, 0.0f, 0.9f, 0.4f, 0.09f, 11.3f, -0.3f, 0.3f},   // front, over the subject
        {17, 0.3f, 0.3f, 0.2f, -0.1f, 0.8f, 1.2f, 0.08f, 45.7f, 0.6f, 0.2f},   // behind the subject
        {30, 0.52f, 0.72f, -0.3f, 0.4f, 0.6f, 2.0f, 0.1f, 70.1f, 0.0f, 2.6f},   // over the half-transparent strip, tilted over
        {41, 0.75f, 0.5f, 1.2f, 0.3f, 0.95f, 0.0f, 0.08f, 23.9f, 0.2f, 0.0f},  // fast, over transparency
        {58, 0.85f, 0.12f, 0.0f, -0.2f, 0.25f, 5.0f, 0.1f, 88.4f, -0.8f, 1.0f}, // end of life, near the floor, in front
        {77, 0.65f, 0.3f, 0.05f, 0.02f, 0.45f, 3.3f, 0.07f, 5.5f, 1.5f, -0.7f}, // far behind, fading
        {90, 0.72f, 0.78f, -0.1f, -0.6f, 0.7f, 0.8f, 0.09f, 61.2f, -1.0f, 2.4f}, // close to the camera, back side
        {66, 0.8f, 0.33f, 0.0f, 0.0f, 0.3f, 0.5f, 0.15f, 14.2f, -0.2f, 0.1f},  // in front, ending as a blob
    };
}

}  // namespace debris_test
