// Turns the TFLite graph of the segmentation model into the layer list the plugin runs:
// DEQUANTIZE folded into float constants, options checked against what the runtime supports.
#pragma once

#include "TfliteGraph.h"

#include <string>
#include <vector>

namespace qp::matte_compiler {

enum class Op { Conv2D, DepthwiseConv2D, TransposeConv2DBias, HardSwish, Relu, Logistic, GlobalMean, Mul, Add, ResizeBilinear };
enum class Padding { Same, Valid };
// Layers carry only the first three (fused into an operator); passes apply all five.
enum class Activation { None, Relu, Relu6, HardSwish, Logistic };

struct Shape {
  int height = 0, width = 0, channels = 0;
};

// The plugin stores channels four to a texel: a tensor's slices.
inline int slicesOf(int channels) { return (channels + 3) / 4; }

struct LoweredLayer {
  Op op = Op::Relu;
  std::string name;
  int input = -1, secondInput = -1, output = -1;  // activation indices
  int kernelHeight = 1, kernelWidth = 1, strideY = 1, strideX = 1;
  Padding padding = Padding::Valid;
  Activation activation = Activation::None;
  bool alignCorners = false, halfPixelCenters = false;
  std::vector<float> weights, bias;
};

struct LoweredNetwork {
  std::vector<Shape> tensors;
  std::vector<LoweredLayer> layers;
  int input = -1, output = -1;
};

// Throws std::runtime_error naming the operator and what it does not support.
LoweredNetwork lowerNetwork(const tflite::Graph& graph);

}  // namespace qp::matte_compiler
