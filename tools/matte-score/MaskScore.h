// A matte scored against a truth mask, both in 0..1 per pixel and read as subject from 0.5 up.
// Frames are pooled as counts, so that recall, precision and IoU weigh every pixel of a clip
// alike, and a clip's figures can be taken at the plugin's field resolution as well as at full.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qpmatte {

struct MaskCounts {
    uint64_t truePositive = 0;   // subject in both
    uint64_t falsePositive = 0;  // subject in the matte only
    uint64_t falseNegative = 0;  // subject in the truth only
    uint64_t pixels = 0;

    void add(const MaskCounts& other);
    // Each is NaN when what it divides by is empty (no subject in the truth, in the matte, in either).
    double recall() const;     // of the truth's subject, the share the matte finds
    double precision() const;  // of the matte's subject, the share that is subject
    double iou() const;        // intersection over union
    double truthShare() const; // the share of all pixels that the truth calls subject
};

// Both of the same size.
MaskCounts countMasks(const std::vector<float>& matte, const std::vector<float>& truth);

// The mean of the source area each cell of a targetWidth × targetHeight grid covers (partly
// covered source pixels count by the share covered). Row order is kept.
std::vector<float> areaMean(const std::vector<float>& image, uint32_t width, uint32_t height, uint32_t targetWidth,
                            uint32_t targetHeight);

// The plugin's fields are 480 texels wide and keep the picture's shape (at least 16 high).
constexpr uint32_t kFieldWidth = 480;
uint32_t fieldHeightFor(uint32_t width, uint32_t height);

// A share as the tables print it: three decimals, "–" for a ratio of nothing (NaN).
std::string formatShare(double value);

// The alpha of RGBA pixels (4 bytes each) in 0..1.
std::vector<float> alphaOf(const std::vector<uint8_t>& rgba);

}  // namespace qpmatte
