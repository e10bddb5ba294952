/*
 * Computes the expected inertia displacement along two routes with the same mean and limiter:
 * spreadPass stores unlimited means per texel for fromSpreadTarget to interpolate, while
 * fromNineTaps averages at the exact uv.
 */
#include "tests/host/InertiaReference.h"

#include <algorithm>
#include <cmath>

namespace inertiaref {

Displacement spiralMean(const Field& physics, double u, double v, double aspectYX)
{
    Displacement sum{0, 0};
    for (int k = 0; k <= 8; ++k) {
        const double angle = 2.39996 * k;  // the golden angle
        // The square root spreads the taps evenly by area: tap 2 lies at 0.02, tap 8 at 0.04.
        const double radius = k == 0 ? 0.0 : 0.04 * std::sqrt(k / 8.0);
        // The centre counts twice, so the weights total 2 + 8 = 10, the divisor below.
        const double weight = k == 0 ? 2.0 : 1.0;
        const maskref::Rgba p = physics.sampleLinear(std::clamp(u + std::cos(angle) * radius * aspectYX, 0.0, 1.0),
                                                     std::clamp(v + std::sin(angle) * radius, 0.0, 1.0));
        sum[0] += p[2] * weight;
        sum[1] += p[3] * weight;
    }
    return {sum[0] / 10.0, sum[1] / 10.0};
}

ExpectedField spreadPass(const Field& physics, double aspectYX)
{
    ExpectedField out{Field(physics.width, physics.height), Field(physics.width, physics.height)};
    for (int y = 0; y < physics.height; ++y)
        for (int x = 0; x < physics.width; ++x) {
            // Samples at texel centres: in a field 4 wide, x = 0 gives u = 0.125.
            const Displacement mean = spiralMean(physics, (x + 0.5) / physics.width, (y + 0.5) / physics.height, aspectYX);
            out.value.at(x, y) = {mean[0], mean[1], 0.0, 1.0};
            out.margin.at(x, y) = {maskref::halfFloatStep(mean[0]), maskref::halfFloatStep(mean[1]), 0.0, 0.0};
        }
    return out;
}

Displacement limitedAndFaded(Displacement mean)
{
    const double length = std::hypot(mean[0], mean[1]);
    // Length 0.05 gives 0.4; the test also keeps a zero length out of the division.
    const double limit = length > 0.02 ? 0.02 / length : 1.0;
    const double fade = maskref::smoothstep(0.0015, 0.005, length);  // of the length before the limit
    return {mean[0] * limit * fade, mean[1] * limit * fade};
}

Displacement fromSpreadTarget(const Field& spread, double u, double v)
{
    // The spread pass put the mean in channels 0 and 1, unlike the physics field's 2 and 3.
    const maskref::Rgba mean = spread.sampleLinear(std::clamp(u, 0.0, 1.0), std::clamp(v, 0.0, 1.0));
    return limitedAndFaded({mean[0], mean[1]});
}

Displacement fromNineTaps(const Field& physics, double u, double v, double aspectYX)
{
    return limitedAndFaded(spiralMean(physics, u, v, aspectYX));
}

}  // namespace inertiaref
