/*
 * Measures a matte without any truth mask, from the matte and the picture alone. Both measures
 * return a sum with its count rather than a mean, so a caller can add up frames first and divide
 * once, giving each counted pixel the same weight.
 */
#include "MatteSteadiness.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qpmatte {

double MeanSum::mean() const { return count == 0 ? std::numeric_limits<double>::quiet_NaN() : sum / double(count); }

MeanSum matteFlicker(const std::vector<float>& matte, const std::vector<float>& previousMatte,
    const std::vector<uint8_t>& picture, const std::vector<uint8_t>& previousPicture)
{
    MeanSum flicker;
    for (size_t i = 0; i < matte.size(); ++i) {
        bool still = true;
        for (size_t c = 0; c < 3; ++c)
            still = still && std::abs(int(picture[4 * i + c]) - int(previousPicture[4 * i + c])) <= kStillLevels;
        // With mattes of 0.05 and 0.08 the pixel is skipped as background; going from 0 to 0.4 it
        // counts and adds 0.4.
        if (!still || std::max(matte[i], previousMatte[i]) <= kNearMatte)
            continue;
        flicker.sum += std::abs(double(matte[i]) - double(previousMatte[i]));
        ++flicker.count;
    }
    return flicker;
}

MeanSum edgeGradient(
    const std::vector<float>& matte, const std::vector<uint8_t>& picture, uint32_t width, uint32_t height)
{
    auto luma = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &picture[4 * (size_t(y) * width + x)];
        return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0;
    };
    auto at = [&](uint32_t x, uint32_t y) { return matte[size_t(y) * width + x]; };
    MeanSum edge;
    // Written as y + 1 < height because height − 1 would wrap round for an unsigned height of 0.
    for (uint32_t y = 1; y + 1 < height; ++y)
        for (uint32_t x = 1; x + 1 < width; ++x) {
            if (at(x, y) < 0.5f)
                continue;
            if (at(x - 1, y) >= 0.5f && at(x + 1, y) >= 0.5f && at(x, y - 1) >= 0.5f && at(x, y + 1) >= 0.5f)
                continue;
            // The neighbours lie two pixels apart, hence the half: luma 0.2 on the left and 0.8 on
            // the right give gx = 0.3.
            const double gx = 0.5 * (luma(x + 1, y) - luma(x - 1, y)), gy = 0.5 * (luma(x, y + 1) - luma(x, y - 1));
            edge.sum += std::sqrt(gx * gx + gy * gy);
            ++edge.count;
        }
    return edge;
}

}  // namespace qpmatte
