#include "tests/host/MotionFieldReference.h"

#include <algorithm>
#include <cmath>

namespace motionref {

using maskref::halfFloatStep;
using maskref::luminance;
using maskref::smoothstep;

namespace {

// A GL_RGBA16F target stores one of the two half floats around a value: the rounding mode is
// the implementation's (llvmpipe rounds towards zero).
maskref::Rgba storedMargin(const maskref::Rgba& value)
{
    return {halfFloatStep(value[0]), halfFloatStep(value[1]), halfFloatStep(value[2]), halfFloatStep(value[3])};
}

}  // namespace

double threshold(double sensitivity)
{
    return 0.14 + (0.012 - 0.14) * sensitivity;
}

double decayPerStep(double decay, double fieldDeltaTime)
{
    // The plugin hands over single-precision values; the power itself is taken in double.
    const float base = std::clamp(static_cast<float>(decay), 0.0f, 0.999f);
    const float exponent = static_cast<float>(fieldDeltaTime) * 60.0f;
    return static_cast<float>(std::pow(double(base), double(exponent)));
}

ExpectedField motionPass(const Texture& input, ImageCorner maxUV, const Field& previous, const MotionSettings& settings,
                 double fieldDeltaTime, bool warm)
{
    const int width = previous.width;
    const int height = previous.height;
    ExpectedField out{Field(width, height), Field(width, height)};
    const double quarterX = 0.25 / width;
    const double quarterY = 0.25 / height;
    const int taps[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const double thr = threshold(settings.sensitivity);
    const double decay = decayPerStep(settings.decay, fieldDeltaTime);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            // Premultiplied colour as sampled: a pixel fading through alpha darkens.
            double lc = 0;
            for (const auto& tap : taps) {
                const maskref::Rgba c = input.sampleLinear(std::clamp(u + tap[0] * quarterX, 0.0, 1.0) * maxUV.u,
                                                           std::clamp(v + tap[1] * quarterY, 0.0, 1.0) * maxUV.v);
                lc += 0.25 * luminance(c[0], c[1], c[2]);
            }
            const maskref::Rgba& p = previous.at(x, y);
            const double raw = warm ? smoothstep(thr, thr * 2.5 + 0.02, std::fabs(lc - p[2])) : 0.0;
            // Neighbours one field texel away; beyond the border the edge repeats.
            const double nb = 0.25 * (previous.clampedAt(x + 1, y)[0] + previous.clampedAt(x - 1, y)[0] +
                                      previous.clampedAt(x, y + 1)[0] + previous.clampedAt(x, y - 1)[0]);
            const double history = std::max(raw, (0.5 * p[0] + 0.5 * nb) * decay);
            out.value.at(x, y) = {history, raw, lc, 1.0};
            out.margin.at(x, y) = storedMargin(out.value.at(x, y));
        }
    return out;
}

}  // namespace motionref
