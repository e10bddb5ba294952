// Two qualities of a matte beside its agreement with the truth: how much it flickers where the
// picture holds still, and how close its edge lies to the picture's own edges. Pooled over a
// clip's frames as sums, like MaskCounts.
#pragma once

#include <cstdint>
#include <vector>

namespace qpmatte {

struct MeanSum {
    double sum = 0.0;
    uint64_t count = 0;

    void add(const MeanSum& other)
    {
        sum += other.sum;
        count += other.count;
    }
    // NaN when nothing was counted.
    double mean() const;
};

// A pixel whose picture changed by at most this many 8-bit levels in every channel from one
// frame to the next did not change; of those, the matte can flicker only where one of the two
// frames' mattes is above kNearMatte.
constexpr int kStillLevels = 3;
constexpr float kNearMatte = 0.1f;

// The matte's change |m − m'| between two consecutive frames, over the pixels where the picture
// (RGBA, 4 bytes a pixel) did not change and the matte is near. All four of the same size.
MeanSum matteFlicker(const std::vector<float>& matte, const std::vector<float>& previousMatte,
    const std::vector<uint8_t>& picture, const std::vector<uint8_t>& previousPicture);

// The picture's luma gradient (central differences, in levels of 0..1 per pixel, its length)
// at the matte's 0.5 contour: the pixels at 0.5 or more with a 4-neighbour below it. A matte
// whose edge lies on the picture's edges scores high; one beside them, low. Pixels at the
// picture's border are left out.
MeanSum edgeGradient(
    const std::vector<float>& matte, const std::vector<uint8_t>& picture, uint32_t width, uint32_t height);

}  // namespace qpmatte
