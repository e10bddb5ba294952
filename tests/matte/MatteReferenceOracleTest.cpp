// The CPU reference of the whole network against masks recorded from an independent runtime
// that executes the unchanged model file: the package's own JavaScript solution in headless
// chromium (tools/matte-oracle/record.sh; what produced them is in oracle/RECORDED.md).
#include "ReferenceNetwork.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qp::test {
namespace {

const char* const kFrames[] = {"vtest-full-020", "vtest-full-060", "vtest-walker-040",
                               "basketball1",    "messi5",         "megamind-005"};

// The recorded masks are 8-bit and come from another float implementation (other summation
// order, WebAssembly SIMD): measured 0.0004 at most over these frames, so 1/255 leaves room
// while a wrong layer (a shifted pad, a swapped weight order) lands far above it.
constexpr double kMaxMeanAbsoluteDifference = 1.0 / 255.0;
// Pixels over 0.5 in either mask: measured 0.999 pooled. Per frame only where the subject
// covers enough pixels for the ratio to mean something.
constexpr double kMinPooledIoU = 0.98;
constexpr double kMinFrameIoU = 0.95;
constexpr int kMinPixelsForFrameIoU = 200;

struct Image {
  int width = 0, height = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
};

Image load(const std::string& path, int channels) {
  Image image;
  int stored = 0;
  image.pixels.reset(stbi_load(path.c_str(), &image.width, &image.height, &stored, channels));
  return image;
}

TEST(MatteReferenceOracle, MatchesTheRecordedMasksOfTheModelsOwnSolution) {
  const fx::matte::Network& network = fx::matte::personMatteNetwork();
  const fx::matte::TensorShape inputShape = network.tensors[network.input];
  long long pooledIntersection = 0, pooledUnion = 0;
  for (const char* name : kFrames) {
    SCOPED_TRACE(name);
    const Image frame = load(std::string(QP_MATTE_ORACLE_DIR "/frames/") + name + ".png", 3);
    const Image mask = load(std::string(QP_MATTE_ORACLE_DIR "/masks/") + name + ".png", 1);
    ASSERT_TRUE(frame.pixels && mask.pixels);
    ASSERT_EQ(frame.width, inputShape.width);
    ASSERT_EQ(frame.height, inputShape.height);
    ASSERT_EQ(mask.width, frame.width);
    ASSERT_EQ(mask.height, frame.height);

    ReferenceTensor rgb = makeTensor(inputShape);
    for (size_t i = 0; i < rgb.values.size(); ++i) rgb.values[i] = frame.pixels.get()[i] / 255.0f;
    const std::vector<ReferenceTensor> tensors = runNetwork(network, rgb);
    const ReferenceTensor& matte = tensors[static_cast<size_t>(network.output)];

    double absoluteDifference = 0.0;
    int intersection = 0, unionCount = 0;
    const int pixels = frame.width * frame.height;
    for (int i = 0; i < pixels; ++i) {
      const float oracle = mask.pixels.get()[i] / 255.0f;
      const float ours = matte.values[static_cast<size_t>(i)];
      absoluteDifference += std::fabs(oracle - ours);
      intersection += oracle > 0.5f && ours > 0.5f;
      unionCount += oracle > 0.5f || ours > 0.5f;
    }
    const double mad = absoluteDifference / pixels;
    const double iou = unionCount > 0 ? static_cast<double>(intersection) / unionCount : 1.0;
    std::printf("%-18s mean |difference| %.5f, IoU at 0.5 %.4f over %d pixels\n", name, mad, iou, unionCount);
    EXPECT_LE(mad, kMaxMeanAbsoluteDifference);
    if (unionCount >= kMinPixelsForFrameIoU) {
      EXPECT_GE(iou, kMinFrameIoU);
    }
    pooledIntersection += intersection;
    pooledUnion += unionCount;
  }
  ASSERT_GT(pooledUnion, 10000) << "the frames must show people for the comparison to mean anything";
  const double pooledIoU = static_cast<double>(pooledIntersection) / static_cast<double>(pooledUnion);
  std::printf("all frames: IoU at 0.5 %.4f over %lld pixels\n", pooledIoU, pooledUnion);
  EXPECT_GE(pooledIoU, kMinPooledIoU);
}

}  // namespace
}  // namespace qp::test
