#include "tests/host/StabilisationReference.h"

#include <algorithm>
#include <cmath>

namespace stabref {

using maskref::luminance;
using maskref::Rgba;
using maskref::smoothstep;

namespace {

// An RGBA8 target stores one of the two bytes around a value (the rounding is the GL's).
constexpr double kByte = 1.0 / 255.0;
// Single-precision arithmetic may put a value exactly between two bytes on either side.
constexpr double kArithmetic = 1e-5;

}  // namespace

double alphaFollowRate(double edgeSmooth, double fieldDeltaTime)
{
    // Base and exponent in single precision, the power in double, as the plugin hands them over.
    const float base = 0.9f * static_cast<float>(edgeSmooth);
    const float exponent = static_cast<float>(fieldDeltaTime) * 60.0f;
    return 1.0f - static_cast<float>(std::pow(double(base), double(exponent)));
}

ExpectedField stabilise(const Texture& input, const Texture& previous, int width, int height, double amin, bool warm)
{
    ExpectedField out{Texture(width, height), Texture(width, height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            const Rgba c = input.sampleLinear(u, v);
            const Rgba p = previous.sampleLinear(u, v);
            const double k = std::clamp(amin + smoothstep(0.1, 0.45, std::fabs(c[3] - p[3])), 0.0, 1.0);
            const double alpha = warm ? p[3] + (c[3] - p[3]) * k : c[3];
            // Colour from this frame, unless this frame's pixel is nearly transparent.
            Rgba straight{0, 0, 0, 0};
            if (c[3] > 0.02)
                straight = {c[0] / c[3], c[1] / c[3], c[2] / c[3], 0};
            else if (p[3] > 0.001)
                straight = {p[0] / p[3], p[1] / p[3], p[2] / p[3], 0};
            out.value.at(x, y) = {straight[0] * alpha, straight[1] * alpha, straight[2] * alpha, alpha};
            out.margin.at(x, y) = {kByte + kArithmetic, kByte + kArithmetic, kByte + kArithmetic, kByte + kArithmetic};
        }
    return out;
}

double revealThreshold(double sensitivity)
{
    return 0.14f - 0.11f * static_cast<float>(sensitivity);
}

ExpectedField reveal(const Texture& current, const Texture& previous, const Texture& history, double threshold,
                     double decay, bool warm)
{
    const int width = current.width;
    const int height = current.height;
    ExpectedField out{Texture(width, height), Texture(width, height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Taps one pixel apart land on pixel centres: beyond the border the edge repeats.
            int changed = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const Rgba& c = current.clampedAt(x + i, y + j);
                    const Rgba& p = previous.clampedAt(x + i, y + j);
                    const double difference = std::max(std::fabs(luminance(c[0], c[1], c[2]) - luminance(p[0], p[1], p[2])),
                                                       0.8 * std::fabs(c[3] - p[3]));
                    changed += difference >= threshold ? 1 : 0;
                }
            const double raw = warm ? smoothstep(2.5, 5.0, changed) : 0.0;
            const double spread = 0.5 * history.at(x, y)[0] +
                                  0.125 * (history.clampedAt(x + 2, y)[0] + history.clampedAt(x - 2, y)[0] +
                                           history.clampedAt(x, y + 2)[0] + history.clampedAt(x, y - 2)[0]);
            out.value.at(x, y) = {std::max(raw, spread * decay), raw, 0.0, 1.0};
            out.margin.at(x, y) = {kByte + kArithmetic, kByte + kArithmetic, 0.0, 0.0};
        }
    return out;
}

}  // namespace stabref
