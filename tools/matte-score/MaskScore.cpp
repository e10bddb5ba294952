/*
 * Compares two masks by counting and turns the counts into shares. countMasks makes one frame's
 * counts, add pools them, and the ratios are taken from the pooled sums only when asked for.
 * areaMean shrinks a mask beforehand when it is to be judged at field size, using the per-axis
 * weights from spans once for columns and once for rows.
 */
#include "MaskScore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qpmatte {

namespace {

// An empty whole gives NaN instead of 0, so that "nothing to measure" stays apart from "all
// wrong"; formatShare prints it as a dash.
double ratio(uint64_t part, uint64_t whole)
{
    return whole == 0 ? std::numeric_limits<double>::quiet_NaN() : double(part) / double(whole);
}

// For each target cell along one axis: the source cells it covers and by how much of each.
struct Span {
    uint32_t first = 0;
    // weights[k] belongs to source cell first + k.
    std::vector<double> weights;  // summing to 1
};

// Reducing 6 cells to 4 makes a step of 1.5: target 0 takes cell 0 by 2/3 and cell 1 by 1/3,
// target 1 takes cell 1 by 1/3 and cell 2 by 2/3. The target must not be 0, which areaMean checks
// first.
std::vector<Span> spans(uint32_t source, uint32_t target)
{
    std::vector<Span> result(target);
    const double step = double(source) / double(target);
    for (uint32_t t = 0; t < target; ++t) {
        const double begin = t * step, end = (t + 1) * step;
        Span& span = result[t];
        span.first = static_cast<uint32_t>(std::floor(begin));
        // The test against source keeps the index inside the image should rounding push end past
        // the edge.
        for (uint32_t s = span.first; s < source && double(s) < end; ++s) {
            // The overlap of the target's stretch with the source cell from s to s + 1.
            const double covered = std::min(end, double(s + 1)) - std::max(begin, double(s));
            span.weights.push_back(covered / step);
        }
    }
    return result;
}

}  // namespace

// Summing counts is not averaging ratios: finding 90 of 100 pixels in one frame and 0 of 10 in the
// next gives a recall of 90/110, about 0.82, not 0.45.
void MaskCounts::add(const MaskCounts& other)
{
    truePositive += other.truePositive;
    falsePositive += other.falsePositive;
    falseNegative += other.falseNegative;
    pixels += other.pixels;
}

double MaskCounts::recall() const { return ratio(truePositive, truePositive + falseNegative); }
double MaskCounts::precision() const { return ratio(truePositive, truePositive + falsePositive); }
double MaskCounts::iou() const { return ratio(truePositive, truePositive + falsePositive + falseNegative); }
double MaskCounts::truthShare() const { return ratio(truePositive + falseNegative, pixels); }

MaskCounts countMasks(const std::vector<float>& matte, const std::vector<float>& truth)
{
    MaskCounts counts;
    // With unequal sizes only the common beginning is compared, and pixels counts just that.
    const size_t n = std::min(matte.size(), truth.size());
    for (size_t i = 0; i < n; ++i) {
        const bool found = matte[i] >= 0.5f, subject = truth[i] >= 0.5f;
        counts.truePositive += found && subject ? 1 : 0;
        counts.falsePositive += found && !subject ? 1 : 0;
        counts.falseNegative += !found && subject ? 1 : 0;
    }
    counts.pixels = n;
    return counts;
}

std::vector<float> areaMean(const std::vector<float>& image, uint32_t width, uint32_t height, uint32_t targetWidth,
                            uint32_t targetHeight)
{
    // An empty result stands for unusable input; countMasks then adds nothing for it.
    if (width == 0 || height == 0 || targetWidth == 0 || targetHeight == 0 || image.size() < size_t(width) * height)
        return {};
    // The weights of the two axes are independent, so a cell of 4 × 4 pixels is reached by two
    // sums of 4. The sums stay in double until the final result.
    const std::vector<Span> columns = spans(width, targetWidth), rows = spans(height, targetHeight);
    // Rows first: each source row reduced to the target's columns.
    std::vector<double> narrowed(size_t(targetWidth) * height, 0.0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t tx = 0; tx < targetWidth; ++tx) {
            const Span& span = columns[tx];
            double sum = 0.0;
            for (size_t k = 0; k < span.weights.size(); ++k)
                sum += span.weights[k] * image[size_t(y) * width + span.first + k];
            narrowed[size_t(y) * targetWidth + tx] = sum;
        }
    std::vector<float> result(size_t(targetWidth) * targetHeight, 0.0f);
    for (uint32_t ty = 0; ty < targetHeight; ++ty)
        for (uint32_t tx = 0; tx < targetWidth; ++tx) {
            const Span& span = rows[ty];
            double sum = 0.0;
            for (size_t k = 0; k < span.weights.size(); ++k)
                sum += span.weights[k] * narrowed[(span.first + k) * targetWidth + tx];
            result[size_t(ty) * targetWidth + tx] = static_cast<float>(sum);
        }
    return result;
}

uint32_t fieldHeightFor(uint32_t width, uint32_t height)
{
    const double w = std::max<uint32_t>(1, width), h = std::max<uint32_t>(1, height);
    // 1920 × 1080 gives 270; 4000 × 100 would give 12 and is raised to 16. A zero side counts as
    // 1, which avoids dividing by zero.
    return static_cast<uint32_t>(std::max(16L, std::lround(kFieldWidth * h / w)));
}

std::string formatShare(double value)
{
    if (std::isnan(value))
        return "–";
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::vector<float> alphaOf(const std::vector<uint8_t>& rgba)
{
    // Bytes after the last whole pixel are ignored.
    std::vector<float> alpha(rgba.size() / 4);
    // Alpha is the fourth byte; 128 becomes 0.502 and counts as subject in countMasks, 127 becomes
    // 0.498 and does not.
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = rgba[i * 4 + 3] / 255.0f;
    return alpha;
}

}  // namespace qpmatte
