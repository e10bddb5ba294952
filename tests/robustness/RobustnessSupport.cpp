/*
 * Supplies the inputs the robustness tests share and drives a plugin instance with them. A test
 * takes a row of the feature table, creates the scene, lets apply set the row's parameters, then
 * calls frame repeatedly: each call computes a picture on the CPU, uploads it, sets the time and
 * processes into the output. create must come first, since it fixes the size of every later
 * picture. heapInUse stands apart, for before-and-after comparisons.
 */
#include "tests/robustness/RobustnessSupport.h"

#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QP_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC's way of announcing the sanitizer; repeating an identical definition is legal.
#define QP_UNDER_ASAN 1
#endif

namespace robust {

const std::vector<Feature>& featureCombinations()
{
    using namespace param;
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const std::vector<Feature> table = {
        {"defaults", 48, 32, {}},
        {"person scope", 48, 32, {{kScope, 1.0f}, {kEdgeSmooth, 0.8f}}},
        {"motion reveal", 48, 32, {{kMotionMode, 1.0f}}},
        // 2048 × 2048 at full scale is above 4 million pixels: the inertia spread pass runs.
        {"inertia spread on a big frame", 2048, 2048, {{kRenderScale, kFullScale}, {kInertia, 1.5f}}},
        {"half render scale", 48, 32, {{kRenderScale, kHalfScale}}},
        {"debris of leaf paper", 48, 32, {{kMaterial, kLeafPaper}, {kDebris, 1.0f}}},
        {"everything at once",
         4096,
         4096,
         {{kScope, 1.0f},
          {kEdgeSmooth, 0.8f},
          {kMotionMode, 1.0f},
          {kInertia, 1.5f},
          {kRenderScale, kHalfScale},  // 2048 × 2048: reduced and still a big frame
          {kMaterial, kLeafPaper},
          {kDebris, 1.0f},
          {kStudio3D, 0.7f},
          {kVolume3D, 0.5f},
          {kShapes, 1.0f}}},
    };
    return table;
}

std::vector<uint8_t> movingDisc(uint32_t width, uint32_t height, int frame)
{
    const double cx = width * (0.3 + 0.05 * frame), cy = height * 0.5, radius = 0.3 * std::min(width, height);
    return qptest::makeImage(width, height, [&](uint32_t x, uint32_t y) -> std::array<uint8_t, 4> {
        if (x < 3)
            return {0, 0, 0, 0};
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
        // Opaque inside; outside, alpha drops to 0.5 at the rim and fades to its floor of 0.25 at
        // d = 1.25.
        const double a = d < 1.0 ? 1.0 : std::max(0.25, 1.5 - d);
        // Scaling by alpha before rounding keeps each channel at or below alpha, as premultiplied
        // data requires.
        auto pm = [a](double c) { return static_cast<uint8_t>(std::lround(255.0 * c * a)); };
        return {pm(0.2 + 0.6 * x / width), pm(0.9 - 0.5 * y / height), pm(d < 1.0 ? 0.8 : 0.1),
                static_cast<uint8_t>(std::lround(255.0 * a))};
    });
}

bool HostScene::create(uint32_t w, uint32_t h)
{
    width = w;
    height = h;
    const auto picture = movingDisc(w, h, 0);
    return input.createRGBA8(w, h, picture.data()) && output.create(w, h);
}

uint32_t HostScene::frame(hostlib::PluginInstance& instance, int frame, uint32_t viewportWidth,
                          uint32_t viewportHeight)
{
    const auto picture = movingDisc(width, height, frame);
    if (!input.update(picture.data()))
        return hostlib::result::kFail;
    instance.setTime(frame / 60.0);
    // One zero dimension is enough to select the call without a viewport.
    if (viewportWidth == 0 || viewportHeight == 0)
        return instance.process(input, output);
    return instance.process(input, output, {0, 0, viewportWidth, viewportHeight});
}

void HostScene::release()
{
    input.release();
    output.release();
}

void apply(hostlib::PluginInstance& instance, const Settings& settings)
{
    // A refused setting is recorded as a failure, but the remaining ones are still applied.
    for (const auto& [index, value] : settings)
        EXPECT_EQ(instance.setParam(index, value), hostlib::result::kSuccess) << "parameter " << index;
}

long long heapInUse()
{
#if defined(QP_UNDER_ASAN) || !defined(__GLIBC__)
    return -1;
#else
    const struct mallinfo2 info = mallinfo2();
    // glibc counts large blocks obtained through mmap separately from the arenas, so both are
    // needed.
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

}  // namespace robust
