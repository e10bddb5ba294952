/*
 * Plain arithmetic that turns the viewport size and render option into the sizes a frame is drawn
 * at, with no GL calls and no kept state.
 */
#include "pipeline/FrameGeometry.h"

#include <algorithm>
#include <cmath>

namespace fx {

int fieldHeight(int viewportWidth, int viewportHeight)
{
    const double w = std::max(1, viewportWidth);
    const double h = std::max(1, viewportHeight);
    // 1920 × 1080 gives 270; 4800 × 100 would give 10 and is raised to 16.
    return static_cast<int>(std::max(16L, std::lround(kFieldWidth * h / w)));
}

float renderScale(float option, int viewportWidth, int viewportHeight)
{
    switch (std::lroundf(option)) {
    case 1: return 1.0f;
    case 2: return 0.75f;
    case 3: return 0.5f;
    default: {
        const double pixels = double(viewportWidth) * double(viewportHeight);
        if (pixels <= 1.0)
            return 1.0f;
        // The scale applies to both axes, hence the square root: 7680 × 4320 has four times the
        // pixels and gives 0.5.
        const double r = std::sqrt(8294400.0 / pixels);  // 3840 × 2160
        return r < 0.92 ? static_cast<float>(r) : 1.0f;
    }
    }
}

RenderSize renderSize(int viewportWidth, int viewportHeight, float scale)
{
    const float w = static_cast<float>(viewportWidth) * scale;
    const float h = static_cast<float>(viewportHeight) * scale;
    return {static_cast<int>(std::max(16L, std::lroundf(w))), static_cast<int>(std::max(16L, std::lroundf(h)))};
}

bool isBigFrame(bool genericInertia, RenderSize size)
{
    return genericInertia && double(size.width) * double(size.height) > 4000000.0;
}

}  // namespace fx
