// Preview aid of the tool, not part of the plugin (see CleanPlateKey.h).
#include "CleanPlateKey.h"

#include <algorithm>
#include <cmath>

namespace qprender {

namespace {

float smoothstep(float edge0, float edge1, float x)
{
    // A softness of 0 makes both edges equal: the key becomes a hard step, and the division below
    // would be by zero.
    if (edge1 <= edge0)
        return x < edge0 ? 0.0f : 1.0f;
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Grey erosion (takeMax false) or dilation (true) with a (2r+1)^2 square, done as two 1D passes.
// Pixels beyond the border do not take part.
void squareFilter(std::vector<float>& values, uint32_t width, uint32_t height, uint32_t radius, bool takeMax)
{
    const auto pick = [takeMax](float a, float b) { return takeMax ? std::max(a, b) : std::min(a, b); };
    // The second buffer is needed because each pixel must see unfiltered neighbours: rows go from
    // values to pass, columns from pass back to values.
    std::vector<float> pass(values.size());
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            float v = values[static_cast<size_t>(y) * width + x];
            // Compared before subtracting, as x - radius would wrap below zero. In a row of 10
            // with radius 2, pixel 1 takes 0 to 3 and pixel 9 takes 7 to 9.
            const uint32_t from = x > radius ? x - radius : 0, to = std::min(width - 1, x + radius);
            for (uint32_t k = from; k <= to; ++k)
                v = pick(v, values[static_cast<size_t>(y) * width + k]);
            pass[static_cast<size_t>(y) * width + x] = v;
        }
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t from = y > radius ? y - radius : 0, to = std::min(height - 1, y + radius);
        for (uint32_t x = 0; x < width; ++x) {
            float v = pass[static_cast<size_t>(y) * width + x];
            for (uint32_t k = from; k <= to; ++k)
                v = pick(v, pass[static_cast<size_t>(k) * width + x]);
            values[static_cast<size_t>(y) * width + x] = v;
        }
    }
}

}  // namespace

// Ten frames and 4 samples give 0, 3, 6, 9; with 3 samples the middle position 4.5 rounds up to 5.
std::vector<uint64_t> evenSampleIndices(uint64_t frameCount, uint32_t samples)
{
    std::vector<uint64_t> indices;
    if (frameCount == 0 || samples == 0)
        return indices;
    // A single sample comes from the middle of the clip, such as index 5 of 10 frames, and is kept
    // out of the spacing below, which would divide by zero.
    if (samples >= frameCount || samples == 1) {
        const uint64_t count = samples == 1 ? 1 : frameCount;
        for (uint64_t i = 0; i < count; ++i)
            indices.push_back(samples == 1 ? frameCount / 2 : i);
        return indices;
    }
    // Rounded positions of an even spacing over [0, count - 1]; with fewer samples than frames
    // the spacing is at least 1, so no two round to the same frame.
    for (uint32_t i = 0; i < samples; ++i)
        indices.push_back(static_cast<uint64_t>(
            std::llround(static_cast<double>(i) * static_cast<double>(frameCount - 1) / (samples - 1))));
    return indices;
}

RgbaImage medianPlate(const std::vector<RgbaImage>& samples)
{
    RgbaImage plate;
    if (samples.empty())
        return plate;
    plate.width = samples.front().width;
    plate.height = samples.front().height;
    plate.pixels.resize(plate.byteCount());
    for (const RgbaImage& sample : samples)
        if (sample.width != plate.width || sample.height != plate.height || sample.pixels.size() != plate.byteCount())
            return RgbaImage{};
    std::vector<uint8_t> values(samples.size());
    // For 5 samples this is index 2 of the sorted values, for 4 samples index 1.
    const size_t middle = (samples.size() - 1) / 2;
    for (size_t byte = 0; byte < plate.pixels.size(); ++byte) {
        for (size_t s = 0; s < samples.size(); ++s)
            values[s] = samples[s].pixels[byte];
        // Only the middle value has to be in place, so a partial sort is enough; it reorders
        // values, which the next byte refills.
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
        plate.pixels[byte] = values[middle];
    }
    return plate;
}

std::vector<float> cleanPlateMatte(const RgbaImage& frame, const RgbaImage& plate, const KeySettings& settings)
{
    const size_t pixelCount = static_cast<size_t>(frame.width) * frame.height;
    std::vector<float> matte(pixelCount, 1.0f);
    // A plate of another size, or the empty one medianPlate returns for unusable samples, keys
    // nothing out: 1 everywhere leaves the frame's alpha as it is.
    if (plate.width != frame.width || plate.height != frame.height || plate.pixels.size() != frame.pixels.size())
        return matte;
    const float edge0 = settings.threshold - 0.5f * settings.softness;
    const float edge1 = settings.threshold + 0.5f * settings.softness;
    for (size_t i = 0; i < pixelCount; ++i) {
        float squared = 0.0f;
        for (size_t c = 0; c < 3; ++c) {
            const float d = (static_cast<float>(frame.pixels[i * 4 + c]) - plate.pixels[i * 4 + c]) / 255.0f;
            squared += d * d;
        }
        // With the default settings the edges are 0.08 and 0.16. A pixel 30 steps off in one
        // channel has a distance of 0.118, so t is 0.47 and the key about 0.46.
        matte[i] = smoothstep(edge0, edge1, std::sqrt(squared));
    }
    if (settings.cleanupRadius > 0) {
        // Opening drops specks smaller than the square; closing then fills pinholes in the subject.
        squareFilter(matte, frame.width, frame.height, settings.cleanupRadius, false);
        squareFilter(matte, frame.width, frame.height, settings.cleanupRadius, true);
        squareFilter(matte, frame.width, frame.height, settings.cleanupRadius, true);
        squareFilter(matte, frame.width, frame.height, settings.cleanupRadius, false);
    }
    return matte;
}

void applyCleanPlateKey(RgbaImage& frame, const RgbaImage& plate, const KeySettings& settings)
{
    const std::vector<float> matte = cleanPlateMatte(frame, plate, settings);
    for (size_t i = 0; i < matte.size(); ++i) {
        // The key lies in 0..1, so the product stays within a byte; rounding turns 255 at one half
        // into 128.
        uint8_t& alpha = frame.pixels[i * 4 + 3];
        alpha = static_cast<uint8_t>(std::lround(alpha * matte[i]));
    }
}

}  // namespace qprender
