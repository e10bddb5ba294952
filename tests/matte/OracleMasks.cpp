/*
 * Reads recorded PNG frames and masks, lays frames out as bottom-up RGBA, and measures how far a
 * matte strays from its mask. A mask loaded with one channel goes to compareWithOracle, whose
 * counts then go to expectFrameAgrees. That call also adds them to the score's running totals, so
 * expectPooledAgrees has to come after the last frame.
 */
#include "OracleMasks.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qp::test {

const char* const kOracleFrames[9] = {"vtest-full-020", "vtest-full-060",  "vtest-walker-040",
                                      "basketball1",    "messi5",          "megamind-005",
                                      "vtest-far-030",  "vtest-group-050", "vtest-edge-070"};

OracleImage loadOracleImage(const std::string& folder, const std::string& name, int channels)
{
    OracleImage image;
    int stored = 0;
    const std::string path = std::string(QP_MATTE_ORACLE_DIR) + "/" + folder + "/" + name + ".png";
    // stb owns the buffer until the deleter frees it on return. It converts to the requested
    // channel count, so the size below uses `channels`; `stored` only receives the file's own
    // count.
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load(path.c_str(), &image.width, &image.height, &stored, channels), stbi_image_free);
    if (!pixels)
        return {};
    image.pixels.assign(pixels.get(), pixels.get() + static_cast<size_t>(image.width) * image.height * channels);
    return image;
}

OracleImage loadOracleFrameBottomUp(const std::string& name)
{
    OracleImage image = loadOracleImage("frames", name, 4);
    const size_t row = static_cast<size_t>(image.width) * 4;
    // Swaps rows in place from the outside in: with 144 rows, 0 trades with 143 and finally 71
    // with 72. An odd middle row stays put, and an image that failed to load has no rows to swap.
    for (int y = 0; y < image.height / 2; ++y)
        std::swap_ranges(image.pixels.begin() + static_cast<std::ptrdiff_t>(y * row),
                         image.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         image.pixels.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - y) * row));
    return image;
}

OracleImage doubledBottomUp(const OracleImage& frame)
{
    OracleImage doubled{2 * frame.width, 2 * frame.height, {}};
    // Filling with 255 sets alpha, since the loops write only the three colour bytes.
    doubled.pixels.assign(static_cast<size_t>(doubled.width) * doubled.height * 4, 255);
    for (int y = 0; y < doubled.height; ++y)
        for (int x = 0; x < doubled.width; ++x)
            for (int c = 0; c < 3; ++c)
                doubled.pixels[(static_cast<size_t>(doubled.height - 1 - y) * doubled.width + x) * 4 + c] =
                    frame.pixels[(static_cast<size_t>(y / 2) * frame.width + x / 2) * 3 + c];
    return doubled;
}

MaskAgreement compareWithOracle(const OracleImage& mask, const std::vector<float>& matte)
{
    MaskAgreement agreement;
    const size_t pixels = mask.pixels.size();
    // The mask needs one byte a pixel for this count to match the matte's.
    if (matte.size() != pixels) {
        agreement.meanAbsoluteDifference = std::numeric_limits<double>::infinity();
        return agreement;
    }
    double absoluteDifference = 0.0;
    for (size_t i = 0; i < pixels; ++i) {
        const float oracle = mask.pixels[i] / 255.0f;
        const float ours = matte[i];
        absoluteDifference += std::fabs(oracle - ours);
        // Each comparison adds 0 or 1; a mask byte of 128 (0.502) counts as over one half, 127
        // (0.498) does not.
        agreement.intersection += oracle > 0.5f && ours > 0.5f;
        agreement.unionCount += oracle > 0.5f || ours > 0.5f;
    }
    agreement.meanAbsoluteDifference = pixels > 0 ? absoluteDifference / static_cast<double>(pixels) : 0.0;
    return agreement;
}

void OracleScore::expectFrameAgrees(const char* name, const MaskAgreement& agreement)
{
    std::printf("%-18s mean |difference| %.5f, IoU at 0.5 %.4f over %d pixels\n", name,
                agreement.meanAbsoluteDifference, agreement.iou(), agreement.unionCount);
    EXPECT_LE(agreement.meanAbsoluteDifference, kMaxMeanAbsoluteDifference) << name;
    if (agreement.unionCount >= kMinPixelsForFrameIoU) {
        EXPECT_GE(agreement.iou(), kMinFrameIoU) << name;
    }
    // Small frames skip the IoU check above but still count here.
    intersection_ += agreement.intersection;
    union_ += agreement.unionCount;
}

void OracleScore::expectPooledAgrees() const
{
    // A failed ASSERT returns at once, so the division below never sees a zero union.
    ASSERT_GT(union_, kMinPooledUnion) << "the frames must show people for the comparison to mean anything";
    const double pooledIoU = static_cast<double>(intersection_) / static_cast<double>(union_);
    std::printf("all frames: IoU at 0.5 %.4f over %lld pixels\n", pooledIoU, union_);
    EXPECT_GE(pooledIoU, kMinPooledIoU);
}

}  // namespace qp::test
