// The CPU reference's layer rules on fixtures small enough to work out by hand; each case is
// one place where TFLite's convention is easy to get wrong.
#include "ReferenceNetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qp::test {
namespace {

using fx::matte::Activation;
using fx::matte::Layer;
using fx::matte::LayerOp;
using fx::matte::Padding;
using fx::matte::TensorShape;

Layer layerOf(LayerOp op) {
  return Layer{op, "fixture", 0, -1, 1, 1, 1, 1, 1, Padding::Same, Activation::None, false, false,
               nullptr, 0, nullptr, 0};
}

ReferenceTensor tensorOf(TensorShape shape, std::vector<float> values) {
  ReferenceTensor t = makeTensor(shape);
  t.values = std::move(values);
  return t;
}

struct LayerCase {
  std::string what;
  Layer layer;
  TensorShape outputShape;
  ReferenceTensor input;
  ReferenceTensor second;
  std::vector<float> expected;
};

const float kOnes3x3[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
const float kZero[1] = {0};
const float kHalf[1] = {0.5f};
const float kTaps2x2[4] = {1, 2, 3, 4};
const float kCentreTaps3x3x2[18] = {0, 0, 0, 0, 0, 0, 0, 0, 7, 2, 0, 0, 0, 0, 0, 0, 0, 0};
const float kHalves[2] = {0.5f, 0.5f};

std::vector<LayerCase> layerCases() {
  std::vector<LayerCase> cases;
  const ReferenceTensor ramp4x4 = tensorOf({4, 4, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  {
    // SAME with stride 2 on an even size: the one pixel of padding goes after, none before.
    Layer conv = layerOf(LayerOp::Conv2D);
    conv.kernelHeight = conv.kernelWidth = 3;
    conv.strideY = conv.strideX = 2;
    conv.weights = kOnes3x3;
    conv.bias = kZero;
    cases.push_back({"stride-2 SAME convolution pads after", conv, {2, 2, 1}, ramp4x4, {},
                     {0 + 1 + 2 + 4 + 5 + 6 + 8 + 9 + 10, 2 + 3 + 6 + 7 + 10 + 11, 8 + 9 + 10 + 12 + 13 + 14,
                      10 + 11 + 14 + 15}});
  }
  {
    // Channels innermost in [ky][kx][channel]; only the centre tap reaches a 1 × 1 input.
    Layer depthwise = layerOf(LayerOp::DepthwiseConv2D);
    depthwise.kernelHeight = depthwise.kernelWidth = 3;
    depthwise.weights = kCentreTaps3x3x2;
    depthwise.bias = kHalves;
    depthwise.activation = Activation::Relu6;
    cases.push_back({"depthwise taps per channel, fused ReLU6 clamps both ways", depthwise, {1, 1, 2},
                     tensorOf({1, 1, 2}, {1, -1}), {}, {6, 0}});
  }
  {
    // Half-pixel centres: output pixel x samples input (x + 0.5) / 2 - 0.5, clamped at the edges.
    Layer resize = layerOf(LayerOp::ResizeBilinear);
    resize.halfPixelCenters = true;
    cases.push_back({"bilinear resize with half-pixel centres", resize, {1, 4, 1}, tensorOf({1, 2, 1}, {0, 1}), {},
                     {0, 0.25f, 0.75f, 1}});
  }
  {
    // Each input pixel writes its own 2 × 2 block, taps in [out][ky][kx][in] order, plus bias.
    Layer transposed = layerOf(LayerOp::TransposeConv2DBias);
    transposed.kernelHeight = transposed.kernelWidth = 2;
    transposed.strideY = transposed.strideX = 2;
    transposed.weights = kTaps2x2;
    transposed.bias = kHalf;
    cases.push_back({"2 × 2 stride-2 transposed convolution", transposed, {2, 4, 1}, tensorOf({1, 2, 1}, {1, 10}),
                     {}, {1.5f, 2.5f, 10.5f, 20.5f, 3.5f, 4.5f, 30.5f, 40.5f}});
  }
  cases.push_back({"hard swish", layerOf(LayerOp::HardSwish), {1, 5, 1}, tensorOf({1, 5, 1}, {-4, -1, 0, 1, 4}),
                   {}, {0, -1.0f / 3.0f, 0, 2.0f / 3.0f, 4}});
  cases.push_back({"global mean per channel", layerOf(LayerOp::GlobalMean), {1, 1, 2},
                   tensorOf({1, 2, 2}, {1, 10, 3, 30}), {}, {2, 20}});
  {
    Layer mul = layerOf(LayerOp::Mul);
    mul.secondInput = 2;
    cases.push_back({"a 1 × 1 operand broadcasts per channel", mul, {1, 2, 2}, tensorOf({1, 2, 2}, {1, 2, 3, 4}),
                     tensorOf({1, 1, 2}, {10, 100}), {10, 200, 30, 400}});
  }
  return cases;
}

TEST(MatteReferenceLayers, FollowTheModelsConventions) {
  for (const LayerCase& c : layerCases()) {
    SCOPED_TRACE(c.what);
    const ReferenceTensor out = runLayer(c.layer, c.outputShape, c.input, c.second);
    ASSERT_EQ(out.values.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(out.values[i], c.expected[i], 1e-5f) << "at element " << i;
    }
  }
}

}  // namespace
}  // namespace qp::test
