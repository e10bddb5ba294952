// Lowers the layer list into the passes the plugin draws: each pass one main operator with the
// elementwise layers around it folded in (activations, the residual ADD, the squeeze-and-excite
// MUL, a pointwise convolution after a depthwise one or a resize).
#pragma once

#include "NetworkLowering.h"

#include <vector>

namespace qp::matte_compiler {

enum class PassKind {
  Input,                  // the picture into the input tensor
  Convolution,            // Conv2D
  Depthwise,              // DepthwiseConv2D, optionally followed by one pointwise stage
  Resize,                 // ResizeBilinear, optionally followed by one pointwise stage
  TransposedConvolution,  // TransposeConv2DBias
  Squeeze,                // GlobalMean, optionally followed by up to two 1 × 1 stages
  Elementwise,            // an activation, ADD or MUL on its own
  RowMeans,               // the first half of a large squeeze's mean (MeanSplitting.h); no layer of its own
};
enum class Combine { None, Add, Multiply };

// The most channels a squeeze pass keeps per stage: its mean and its first stage's result.
constexpr int kMaxSqueezeChannels = 128;
// A pointwise stage after a depthwise convolution or a resize works out every input channel of
// that once per output slice (four channels); fused only while that repeats it at most this
// often, beyond which the repeated reads cost more than the pass saved.
constexpr int kMaxChannelwiseRepeats = 4;

// What one pass computes, in order: read `input` (times the 1 × 1 `inputScale`, plus
// `inputAddend`, for Convolution and Squeeze), the main layer's operator and `mainActivation`,
// then each pointwise stage (a 1 × 1 convolution) and its activation, then `combine` with the
// tensor `combineWith` (same size, or 1 × 1 broadcast) and `combineActivation`.
struct LoweredPass {
  PassKind kind = PassKind::Elementwise;
  std::vector<int> layers;  // the layers it replaces, in the network's order
  int input = -1, inputScale = -1, inputAddend = -1;
  int main = -1;            // layer whose operator, options and weights run first; -1 for Input, Elementwise
  Activation mainActivation = Activation::None;
  int pointwise[2] = {-1, -1};  // layers
  Activation pointwiseActivation[2] = {Activation::None, Activation::None};
  Combine combine = Combine::None;
  int combineWith = -1;
  Activation combineActivation = Activation::None;
  int output = -1;
};

// Pass 0 is the input pass. Throws std::runtime_error when a layer is left that no pass runs.
std::vector<LoweredPass> lowerPasses(const LoweredNetwork& network);

}  // namespace qp::matte_compiler
