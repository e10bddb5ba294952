#include "pipeline/TemporalRates.h"

#include <algorithm>
#include <cmath>

namespace fx {
namespace {

// Base and exponent in single precision, the power in double, as the passes expect.
float perStep(float base, float fieldDeltaTime)
{
    const float exponent = fieldDeltaTime * 60.0f;
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

}  // namespace

float alphaFollowRate(float edgeSmooth, float fieldDeltaTime)
{
    return 1.0f - perStep(0.9f * edgeSmooth, fieldDeltaTime);
}

float maskSmoothingRate(float edgeSmooth, float fieldDeltaTime)
{
    return edgeSmooth > 0.001f ? alphaFollowRate(edgeSmooth, fieldDeltaTime) : 1.0f;
}

float decayPerStep(float decayPerFrameAt60, float fieldDeltaTime)
{
    return perStep(std::clamp(decayPerFrameAt60, 0.0f, 0.999f), fieldDeltaTime);
}

}  // namespace fx
