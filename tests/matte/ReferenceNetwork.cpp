/*
 * Runs the matte network on the CPU in plain loops, as a reference for other implementations.
 * runNetwork walks the layers in order over one array of tensors, and runLayer hands each to the
 * function for its operation. Every such function takes its output size from the given shape and
 * allocates the result through makeTensor. Padding and resize coordinates follow TFLite's
 * conventions.
 */
#include "ReferenceNetwork.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qp::test {
namespace {

using fx::matte::Activation;
using fx::matte::Layer;
using fx::matte::LayerOp;
using fx::matte::Padding;
using fx::matte::TensorShape;

float activate(float v, Activation a) {
  switch (a) {
    case Activation::Relu: return std::max(v, 0.0f);
    case Activation::Relu6: return std::clamp(v, 0.0f, 6.0f);
    // At v = -1 this is -1 · 2 / 6 = -1/3; it is 0 up to -3 and v itself from 3 on.
    case Activation::HardSwish: return v * std::clamp(v + 3.0f, 0.0f, 6.0f) / 6.0f;
    case Activation::Logistic: return 1.0f / (1.0f + std::exp(-v));
    case Activation::None: break;
  }
  return v;
}

// SAME padding puts the odd pixel of padding after the image, as TFLite does.
int paddingBefore(int in, int out, int kernel, int stride, Padding padding) {
  if (padding == Padding::Valid) return 0;
  // Going from 256 to 128 with kernel 3 and stride 2 needs 127 · 2 + 3 - 256 = 1 pixel, and
  // integer division leaves 0 before. The max covers strides that skip pixels, where the total
  // would be negative.
  return std::max((out - 1) * stride + kernel - in, 0) / 2;
}

// Covers both the full and the depthwise convolution. Taps that fall outside the input are
// skipped, which equals padding with zeros; the bias is added once per output value, before the
// activation.
ReferenceTensor convolution(const Layer& l, const TensorShape& shape, const ReferenceTensor& in) {
  ReferenceTensor out = makeTensor(shape);
  const int padY = paddingBefore(in.height, out.height, l.kernelHeight, l.strideY, l.padding);
  const int padX = paddingBefore(in.width, out.width, l.kernelWidth, l.strideX, l.padding);
  const bool depthwise = l.op == LayerOp::DepthwiseConv2D;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int o = 0; o < out.channels; ++o) {
        float sum = l.bias[o];
        for (int ky = 0; ky < l.kernelHeight; ++ky) {
          const int iy = y * l.strideY - padY + ky;
          if (iy < 0 || iy >= in.height) continue;
          for (int kx = 0; kx < l.kernelWidth; ++kx) {
            const int ix = x * l.strideX - padX + kx;
            if (ix < 0 || ix >= in.width) continue;
            if (depthwise) {
              // Weights run [ky][kx][channel], and output channel o reads input channel o alone,
              // so the layer must have as many output channels as input channels.
              sum += l.weights[(ky * l.kernelWidth + kx) * in.channels + o] * in.at(iy, ix, o);
            } else {
              // Weights run [out][ky][kx][in]: with a 3 × 3 kernel and 16 inputs, the taps of
              // output 1 start at 9 · 16 = 144.
              const float* w = l.weights + ((static_cast<size_t>(o) * l.kernelHeight + ky) * l.kernelWidth + kx) * in.channels;
              for (int i = 0; i < in.channels; ++i) sum += w[i] * in.at(iy, ix, i);
            }
          }
        }
        out.at(y, x, o) = activate(sum, l.activation);
      }
    }
  }
  return out;
}

// Each input pixel spreads its kernel over the output, placed at input × stride less the padding.
ReferenceTensor transposedConvolution(const Layer& l, const TensorShape& shape, const ReferenceTensor& in) {
  ReferenceTensor out = makeTensor(shape);
  // The SAME formula with input and output exchanged, since the padding is cut from the output: 64
  // to 128 with kernel 4 and stride 2 gives 63 · 2 + 4 - 128 = 2, one of them before.
  const int padY = l.padding == Padding::Same
                       ? std::max((in.height - 1) * l.strideY + l.kernelHeight - out.height, 0) / 2 : 0;
  const int padX = l.padding == Padding::Same
                       ? std::max((in.width - 1) * l.strideX + l.kernelWidth - out.width, 0) / 2 : 0;
  // The bias goes in first and once per value. Where the kernel is larger than the stride, several
  // input pixels add to the same output, so adding it in the loop below would count it repeatedly.
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int o = 0; o < out.channels; ++o) out.at(y, x, o) = l.bias[o];
    }
  }
  for (int iy = 0; iy < in.height; ++iy) {
    for (int ix = 0; ix < in.width; ++ix) {
      for (int ky = 0; ky < l.kernelHeight; ++ky) {
        const int y = iy * l.strideY - padY + ky;
        if (y < 0 || y >= out.height) continue;
        for (int kx = 0; kx < l.kernelWidth; ++kx) {
          const int x = ix * l.strideX - padX + kx;
          if (x < 0 || x >= out.width) continue;
          for (int o = 0; o < out.channels; ++o) {
            const float* w = l.weights + ((static_cast<size_t>(o) * l.kernelHeight + ky) * l.kernelWidth + kx) * in.channels;
            float sum = 0.0f;
            for (int i = 0; i < in.channels; ++i) sum += w[i] * in.at(iy, ix, i);
            out.at(y, x, o) += sum;
          }
        }
      }
    }
  }
  return out;
}

// Source coordinate of an output pixel, and its two neighbours, as TFLite's bilinear resize.
struct Interpolation {
  // Left unclamped, so it can lie outside the input; only the neighbours are held to valid
  // indices.
  float position;
  int lower, upper;
};
// Resizing 2 to 4 with half-pixel centres gives positions -0.25, 0.25, 0.75 and 1.25. At the
// first, both neighbours become 0, at the last both become 1. Aligned corners need the outSize > 1
// test, as the scale divides by outSize - 1.
Interpolation sourceOf(int outIndex, int inSize, int outSize, bool alignCorners, bool halfPixel) {
  const float scale = alignCorners && outSize > 1 ? static_cast<float>(inSize - 1) / static_cast<float>(outSize - 1)
                                                  : static_cast<float>(inSize) / static_cast<float>(outSize);
  const float p = halfPixel ? (static_cast<float>(outIndex) + 0.5f) * scale - 0.5f : static_cast<float>(outIndex) * scale;
  return {p, std::max(static_cast<int>(std::floor(p)), 0), std::min(static_cast<int>(std::ceil(p)), inSize - 1)};
}

ReferenceTensor resizeBilinear(const Layer& l, const TensorShape& shape, const ReferenceTensor& in) {
  ReferenceTensor out = makeTensor(shape);
  for (int y = 0; y < out.height; ++y) {
    const Interpolation sy = sourceOf(y, in.height, out.height, l.alignCorners, l.halfPixelCenters);
    // This may be negative or above 1 at an edge, but there both neighbours are the same pixel and
    // the weights still sum to 1, so the edge value comes out unchanged.
    const float fy = sy.position - static_cast<float>(sy.lower);
    for (int x = 0; x < out.width; ++x) {
      const Interpolation sx = sourceOf(x, in.width, out.width, l.alignCorners, l.halfPixelCenters);
      const float fx = sx.position - static_cast<float>(sx.lower);
      for (int c = 0; c < out.channels; ++c) {
        const float top = in.at(sy.lower, sx.lower, c) * (1 - fx) + in.at(sy.lower, sx.upper, c) * fx;
        const float bottom = in.at(sy.upper, sx.lower, c) * (1 - fx) + in.at(sy.upper, sx.upper, c) * fx;
        out.at(y, x, c) = top * (1 - fy) + bottom * fy;
      }
    }
  }
  return out;
}

ReferenceTensor globalMean(const TensorShape& shape, const ReferenceTensor& in) {
  ReferenceTensor out = makeTensor(shape);
  for (int c = 0; c < in.channels; ++c) {
    // Summed in double, as a float total over thousands of pixels would gather rounding error.
    double sum = 0.0;
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) sum += in.at(y, x, c);
    }
    out.at(0, 0, c) = static_cast<float>(sum / (static_cast<double>(in.height) * in.width));
  }
  return out;
}

// Mul and Add; a 1 × 1 second operand is broadcast over the first.
ReferenceTensor elementwise(const Layer& l, const TensorShape& shape, const ReferenceTensor& a,
                            const ReferenceTensor& b) {
  ReferenceTensor out = makeTensor(shape);
  // Only the second operand broadcasts; the first must have the full output size, and both need a
  // value for each output channel.
  const bool broadcast = b.height == 1 && b.width == 1;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < out.channels; ++c) {
        const float second = broadcast ? b.at(0, 0, c) : b.at(y, x, c);
        const float v = l.op == LayerOp::Mul ? a.at(y, x, c) * second : a.at(y, x, c) + second;
        out.at(y, x, c) = activate(v, l.activation);
      }
    }
  }
  return out;
}

// Here the operation is itself the activation, so l.op selects the formula and l.activation is not
// read. Values are matched by flat index, which requires input and output of the same shape.
ReferenceTensor pointwise(const Layer& l, const TensorShape& shape, const ReferenceTensor& in) {
  ReferenceTensor out = makeTensor(shape);
  for (size_t i = 0; i < in.values.size(); ++i) {
    const float v = in.values[i];
    switch (l.op) {
      case LayerOp::HardSwish: out.values[i] = v * std::clamp(v + 3.0f, 0.0f, 6.0f) / 6.0f; break;
      case LayerOp::Relu: out.values[i] = std::max(v, 0.0f); break;
      case LayerOp::Logistic: out.values[i] = 1.0f / (1.0f + std::exp(-v)); break;
      default: throw std::logic_error("not a pointwise layer");
    }
  }
  return out;
}

}  // namespace

ReferenceTensor makeTensor(const TensorShape& shape) {
  ReferenceTensor t;
  t.height = shape.height;
  t.width = shape.width;
  t.channels = shape.channels;
  // Widened to size_t before multiplying, so the element count is not worked out in int.
  t.values.assign(static_cast<size_t>(shape.height) * shape.width * shape.channels, 0.0f);
  return t;
}

// `second` is read only by Mul and Add. The switch has no default, which lets a compiler warn
// about an unhandled operation; a value that matches no case reaches the throw.
ReferenceTensor runLayer(const Layer& layer, const TensorShape& outputShape, const ReferenceTensor& input,
                         const ReferenceTensor& second) {
  switch (layer.op) {
    case LayerOp::Conv2D:
    case LayerOp::DepthwiseConv2D: return convolution(layer, outputShape, input);
    case LayerOp::TransposeConv2DBias: return transposedConvolution(layer, outputShape, input);
    case LayerOp::HardSwish:
    case LayerOp::Relu:
    case LayerOp::Logistic: return pointwise(layer, outputShape, input);
    case LayerOp::GlobalMean: return globalMean(outputShape, input);
    case LayerOp::Mul:
    case LayerOp::Add: return elementwise(layer, outputShape, input, second);
    case LayerOp::ResizeBilinear: return resizeBilinear(layer, outputShape, input);
  }
  throw std::logic_error("unknown layer");
}

// Layers must be listed so that each one's inputs are written before it runs; a slot not yet
// written is an empty tensor. The whole array is returned, indexed like network.tensors, so a
// caller can look at intermediate results as well as the output.
std::vector<ReferenceTensor> runNetwork(const fx::matte::Network& network, const ReferenceTensor& rgb) {
  std::vector<ReferenceTensor> tensors(static_cast<size_t>(network.tensorCount));
  tensors[static_cast<size_t>(network.input)] = rgb;
  const ReferenceTensor none;
  for (int i = 0; i < network.layerCount; ++i) {
    const Layer& l = network.layers[i];
    // The array was sized up front and does not grow, so this reference stays valid while the
    // layer runs.
    const ReferenceTensor& second = l.secondInput >= 0 ? tensors[static_cast<size_t>(l.secondInput)] : none;
    tensors[static_cast<size_t>(l.output)] =
        runLayer(l, network.tensors[l.output], tensors[static_cast<size_t>(l.input)], second);
  }
  return tensors;
}

}  // namespace qp::test
