// The CPU reference of the whole network against masks recorded from an independent runtime
// that executes the unchanged model file: the package's own JavaScript solution in headless
// chromium (tools/matte-oracle/record.sh; what produced them is in oracle/RECORDED.md).
#include "OracleMasks.h"
#include "ReferenceNetwork.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qp::test {
namespace {

TEST(MatteReferenceOracle, MatchesTheRecordedMasksOfTheModelsOwnSolution) {
  const fx::matte::Network& network = fx::matte::personMatteNetwork();
  const fx::matte::TensorShape inputShape = network.tensors[network.input];
  long long pooledIntersection = 0, pooledUnion = 0;
  for (const char* name : kOracleFrames) {
    SCOPED_TRACE(name);
    const OracleImage frame = loadOracleImage("frames", name, 3);
    const OracleImage mask = loadOracleImage("masks", name, 1);
    ASSERT_FALSE(frame.pixels.empty() || mask.pixels.empty());
    ASSERT_EQ(frame.width, inputShape.width);
    ASSERT_EQ(frame.height, inputShape.height);
    ASSERT_EQ(mask.width, frame.width);
    ASSERT_EQ(mask.height, frame.height);

    ReferenceTensor rgb = makeTensor(inputShape);
    for (size_t i = 0; i < rgb.values.size(); ++i) rgb.values[i] = frame.pixels[i] / 255.0f;
    const std::vector<ReferenceTensor> tensors = runNetwork(network, rgb);
    const MaskAgreement agreement = compareWithOracle(mask, tensors[static_cast<size_t>(network.output)].values);
    std::printf("%-18s mean |difference| %.5f, IoU at 0.5 %.4f over %d pixels\n", name,
                agreement.meanAbsoluteDifference, agreement.iou(), agreement.unionCount);
    EXPECT_LE(agreement.meanAbsoluteDifference, kMaxMeanAbsoluteDifference);
    if (agreement.unionCount >= kMinPixelsForFrameIoU) {
      EXPECT_GE(agreement.iou(), kMinFrameIoU);
    }
    pooledIntersection += agreement.intersection;
    pooledUnion += agreement.unionCount;
  }
  ASSERT_GT(pooledUnion, kMinPooledUnion) << "the frames must show people for the comparison to mean anything";
  const double pooledIoU = static_cast<double>(pooledIntersection) / static_cast<double>(pooledUnion);
  std::printf("all frames: IoU at 0.5 %.4f over %lld pixels\n", pooledIoU, pooledUnion);
  EXPECT_GE(pooledIoU, kMinPooledIoU);
}

}  // namespace
}  // namespace qp::test
