// The person-matte network as plain data: its activation tensors, its layers in the order
// they run with float weights, and the passes that draw them (several layers fused into one
// pass) with the pooled targets their tensors live in. The definition is generated at build
// time from the model file (tools/model/compiler) and compiled into the plugin; nothing here is
// read at run time.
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
// Layers carry only the first three (fused into an operator); passes apply all five.
enum class Activation { None, Relu, Relu6, HardSwish, Logistic };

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

enum class PassKind {
  Input,                  // the picture into the input tensor
  Convolution,            // Conv2D
  Depthwise,              // DepthwiseConv2D, optionally followed by one pointwise stage
  Resize,                 // ResizeBilinear, optionally followed by one pointwise stage
  TransposedConvolution,  // TransposeConv2DBias
  Squeeze,                // GlobalMean, optionally followed by up to two 1 × 1 stages
  Elementwise,            // an activation, Add or Mul on its own
  RowMeans,               // the mean of each row of a large squeeze's input, which the squeeze then reads;
                          // replaces no layer
};
enum class Combine { None, Add, Multiply };

// What one pass computes, in order: read `input` (times the 1 × 1 `inputScale`, plus
// `inputAddend`, for Convolution and Squeeze), the main layer's operator and `mainActivation`,
// then each pointwise stage (a 1 × 1 convolution layer) and its activation, then `combine` with
// the tensor `combineWith` (same size, or 1 × 1 broadcast) and `combineActivation`. Tensors
// are indices, -1 for none.
struct Pass {
  PassKind kind;
  int firstLayer, layerCount;  // the layers it replaces: Network::passLayers[firstLayer...]
  int input, inputScale, inputAddend;
  int main;                    // layer whose operator, options and weights run first, or -1
  Activation mainActivation;
  int pointwise[2];            // layers, or -1
  Activation pointwiseActivation[2];
  Combine combine;
  int combineWith;
  Activation combineActivation;
  int output;
  int program;                 // Network::programs
};

// The program a pass draws with: its kind's shader compiled with the pass's constants (the
// activations, stages, input reads and combine, as #define lines; see glsl/tensor.glsl), so
// that nothing a pass does not need is compiled in. Passes alike share one.
struct PassProgram {
  PassKind kind;
  const char* defines;
};

// One texture holding, in turn, tensors whose lifetimes do not overlap, in texels; with four
// layers, a texture array for the 1 × 1 tensors that squeeze passes write four slices a fragment
// (see glsl/tensor.glsl).
struct PooledTarget {
  int width;
  int height;
  int layers;
  bool halfFloat;
};

struct Network {
  const TensorShape* tensors;
  int tensorCount;
  const Layer* layers;
  int layerCount;
  int input;   // RGB in [0, 1]
  int output;  // one channel, the probability of a person
  const Pass* passes;  // passes[0] is the Input pass
  int passCount;
  const int* passLayers;
  const PooledTarget* targets;
  int targetCount;
  const int* tensorTargets;  // per tensor, its target; -1 for one that lives only inside a pass
  const PassProgram* programs;
  int programCount;
};

// The network compiled into this binary.
const Network& personMatteNetwork();

}  // namespace fx::matte
