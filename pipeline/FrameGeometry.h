// Sizes derived from the host viewport each frame: the analysis-field resolution, the render
// scale and the render size of the main pass.
#pragma once

#include <cstdint>

namespace fx {

constexpr int kFieldWidth = 480;

// max(16, lround(480 × max(1, h) ÷ max(1, w))): fields keep the viewport's aspect at width 480.
int fieldHeight(int viewportWidth, int viewportHeight);

// "Render_Scale" option index (rounded with lroundf): 0 "Auto", 1 "Full", 2 "75%", 3 "50%".
// Auto keeps full size up to about 9.8 million pixels and brings larger outputs down to 3840 × 2160's.
float renderScale(float option, int viewportWidth, int viewportHeight);

struct RenderSize {
    int width;
    int height;
};
// Viewport × scale, rounded, at least 16 per axis.
RenderSize renderSize(int viewportWidth, int viewportHeight, float scale);

// Above 4,000,000 pixels the inertia low-pass moves from every output pixel to the field.
bool isBigFrame(bool genericInertia, RenderSize size);

}  // namespace fx
