// The person-matte network as plain data: its activation tensors and its layers in the order
// they run, with float weights. The definition is generated at build time from the model file
// (tools/model/compiler) and compiled into the plugin; nothing here is read at run time.
#pragma once

namespace fx::matte {

// One activation tensor, height × width × channels (batch 1, channels innermost).
struct TensorShape {
  int height;
  int width;
  int channels;
};

enum class LayerOp {
  Conv2D,                // weights [out][kh][kw][in], bias [out]
  DepthwiseConv2D,       // weights [kh][kw][channels], bias [channels] (depth multiplier 1)
  TransposeConv2DBias,   // weights [out][kh][kw][in], bias [out]
  HardSwish,             // x · relu6(x + 3) / 6
  Relu,
  Logistic,
  GlobalMean,            // mean over height and width, result 1 × 1 × channels
  Mul,                   // elementwise; a 1 × 1 second input is broadcast over the first
  Add,
  ResizeBilinear,        // to the output's size
};

enum class Padding { Same, Valid };
enum class Activation { None, Relu, Relu6 };

struct Layer {
  LayerOp op;
  const char* name;      // the model's name of the output tensor
  int input;             // tensor index
  int secondInput;       // tensor index for Mul and Add, else -1
  int output;            // tensor index
  int kernelHeight, kernelWidth;
  int strideY, strideX;
  Padding padding;
  Activation activation; // fused into Conv2D, DepthwiseConv2D, Add and Mul
  bool alignCorners, halfPixelCenters;  // ResizeBilinear
  const float* weights;  // nullptr when the layer has none
  int weightCount;
  const float* bias;
  int biasCount;
};

struct Network {
  const TensorShape* tensors;
  int tensorCount;
  const Layer* layers;
  int layerCount;
  int input;   // RGB in [0, 1]
  int output;  // one channel, the probability of a person
};

// The network compiled into this binary.
const Network& personMatteNetwork();

}  // namespace fx::matte
