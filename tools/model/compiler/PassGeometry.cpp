/*
 * Works out the sizes, strides and padding of a pass from the network's tensors and the pass's
 * main layer, then writes them as the #define lines its shader program is compiled with.
 * passGeometry fills in what the pass has, and geometryDefines picks the values by pass kind, so
 * that a program carries only the constants chosen for its kind.
 */
#include "PassGeometry.h"

#include <algorithm>

namespace qp::matte_compiler {
namespace {

// Returns the padding before the first pixel; an odd total leaves the extra one at the far end.
// From 256 to 128 with stride 2, a kernel of 5 needs 127 · 2 + 5 − 256 = 3 in all, so 1 goes in
// front. A kernel of 1 gives −1, which is held at 0.
int convolutionPadding(int in, int out, int kernel, int stride, Padding padding) {
  return padding == Padding::Same ? std::max((out - 1) * stride + kernel - in, 0) / 2 : 0;
}

// The same sum with input and output swapped, since here the output is the larger grid: 64 to 128
// with kernel 4 and stride 2 gives 63 · 2 + 4 − 128 = 2, so 1 in front.
int transposedPadding(int in, int out, int kernel, int stride, Padding padding) {
  return padding == Padding::Same ? std::max((in - 1) * stride + kernel - out, 0) / 2 : 0;
}

}  // namespace

PassGeometry passGeometry(const LoweredNetwork& network, const LoweredPass& pass) {
  PassGeometry g;
  const Shape& out = network.tensors[static_cast<size_t>(pass.output)];
  g.outWidth = out.width;
  g.outHeight = out.height;
  g.outSlices = slicesOf(out.channels);
  g.outChannels = out.channels;
  if (pass.input >= 0) {
    const Shape& in = network.tensors[static_cast<size_t>(pass.input)];
    g.inWidth = in.width;
    g.inHeight = in.height;
    g.inSlices = slicesOf(in.channels);
    g.inChannels = in.channels;
  }
  if (pass.pointwise[0] >= 0) {
    const LoweredLayer& first = network.layers[static_cast<size_t>(pass.pointwise[0])];
    g.firstSlices = slicesOf(network.tensors[static_cast<size_t>(first.output)].channels);
  }
  // Without a main layer, the kernel, stride, padding and resize fields keep their defaults.
  if (pass.main < 0) return g;
  const LoweredLayer& m = network.layers[static_cast<size_t>(pass.main)];
  g.kernelWidth = m.kernelWidth;
  g.kernelHeight = m.kernelHeight;
  g.strideX = m.strideX;
  g.strideY = m.strideY;
  g.alignCorners = m.alignCorners;
  g.halfPixelCenters = m.halfPixelCenters;
  const bool transposed = pass.kind == PassKind::TransposedConvolution;
  auto padding = transposed ? transposedPadding : convolutionPadding;
  g.padX = padding(g.inWidth, g.outWidth, m.kernelWidth, m.strideX, m.padding);
  g.padY = padding(g.inHeight, g.outHeight, m.kernelHeight, m.strideY, m.padding);
  return g;
}

std::string geometryDefines(PassKind kind, const PassGeometry& g) {
  std::string text;
  auto define = [&text](const char* name, int value) {
    // The doubled backslash puts the two characters \n in the text, not a line break, because
    // writePasses prints it inside a quoted string literal of the generated source. Zeros are
    // written too, unlike in programDefines, so a padding of 0 is still defined.
    text += std::string("#define ") + name + " " + std::to_string(value) + "\\n";
  };
  define("OUT_WIDTH", g.outWidth);
  define("OUT_HEIGHT", g.outHeight);
  define("OUT_SLICES", g.outSlices);
  if (kind == PassKind::Input || kind == PassKind::Elementwise) return text;
  define("IN_WIDTH", g.inWidth);
  define("IN_HEIGHT", g.inHeight);
  define("IN_SLICES", g.inSlices);
  switch (kind) {
    case PassKind::Convolution:
    case PassKind::Depthwise:
    case PassKind::TransposedConvolution:
      if (kind == PassKind::TransposedConvolution) define("OUT_CHANNELS", g.outChannels);
      if (kind == PassKind::Convolution) define("IN_CHANNELS", g.inChannels);
      define("KERNEL_WIDTH", g.kernelWidth);
      define("KERNEL_HEIGHT", g.kernelHeight);
      define("STRIDE_X", g.strideX);
      define("STRIDE_Y", g.strideY);
      define("PAD_X", g.padX);
      define("PAD_Y", g.padY);
      break;
    case PassKind::Resize:
      define("ALIGN_CORNERS", g.alignCorners ? 1 : 0);
      define("HALF_PIXEL_CENTERS", g.halfPixelCenters ? 1 : 0);
      break;
    case PassKind::Squeeze:
      define("FIRST_SLICES", g.firstSlices);
      break;
    // Of the kinds that get this far, RowMeans ends here: the input and output sizes are all it is
    // given.
    default:
      break;
  }
  return text;
}

}  // namespace qp::matte_compiler
