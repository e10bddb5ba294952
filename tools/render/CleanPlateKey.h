// A preview aid of qp-render, not part of the plugin: footage without alpha gets a rough key so
// that the plugin's subject-dependent looks can be judged. The clean plate is the per-pixel
// median of frames sampled evenly over the clip (a subject that moves is absent from most of
// them); a pixel's key rises smoothly with its colour distance to the plate.
#pragma once

#include "ImageOps.h"

#include <cstdint>
#include <vector>

namespace qprender {

struct KeySettings {
    // Colour distance (Euclidean, RGB in 0..1, so at most sqrt(3)) where the key is one half.
    float threshold = 0.12f;
    // Width of the soft edge: the key goes from 0 at threshold - softness/2 to 1 at + softness/2.
    float softness = 0.08f;
    // Radius of the speckle clean-up (a grey opening, then a closing); 0 switches it off.
    uint32_t cleanupRadius = 1;
};

// `samples` frame indices spread evenly over [0, frameCount), first and last included, ascending
// and distinct. All frames when there are no more than `samples`.
std::vector<uint64_t> evenSampleIndices(uint64_t frameCount, uint32_t samples);

// Per-pixel, per-channel median of equally sized frames (of an even count: the lower middle).
// Alpha is the median too. Empty images give an empty image.
RgbaImage medianPlate(const std::vector<RgbaImage>& samples);

// The key of every pixel in 0..1, top row first.
std::vector<float> cleanPlateMatte(const RgbaImage& frame, const RgbaImage& plate, const KeySettings& settings);

// Multiplies the frame's straight alpha by its key (a clip without alpha ends up with the key).
void applyCleanPlateKey(RgbaImage& frame, const RgbaImage& plate, const KeySettings& settings);

}  // namespace qprender
