// The CPU reference of the whole network against masks recorded from an independent runtime
// that executes the unchanged model file: the package's own JavaScript solution in headless
// chromium (tools/matte-oracle/record.sh; what produced them is in oracle/RECORDED.md).
#include "OracleMasks.h"
#include "ReferenceNetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qp::test {
namespace {

TEST(MatteReferenceOracle, MatchesTheRecordedMasksOfTheModelsOwnSolution) {
  const fx::matte::Network& network = fx::matte::personMatteNetwork();
  const fx::matte::TensorShape inputShape = network.tensors[network.input];
  OracleScore score;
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
    score.expectFrameAgrees(name, compareWithOracle(mask, tensors[static_cast<size_t>(network.output)].values));
  }
  score.expectPooledAgrees();
}

TEST(MatteReferenceOracle, AMatteOfAnotherSizeAgreesNowhere) {
  OracleImage mask;
  mask.width = 2;
  mask.height = 2;
  mask.pixels = {0, 255, 255, 0};
  EXPECT_EQ(compareWithOracle(mask, {0.0f, 1.0f, 1.0f, 0.0f}).meanAbsoluteDifference, 0.0);
  EXPECT_EQ(compareWithOracle(mask, {0.0f, 1.0f, 1.0f, 0.0f}).iou(), 1.0);
  EXPECT_GT(compareWithOracle(mask, {0.0f, 1.0f}).meanAbsoluteDifference, kMaxMeanAbsoluteDifference);
  EXPECT_GT(compareWithOracle(mask, {0.0f, 1.0f, 1.0f, 0.0f, 0.0f}).meanAbsoluteDifference,
            kMaxMeanAbsoluteDifference);
}

}  // namespace
}  // namespace qp::test
