// The sizes a pass works with, fixed when the network is compiled: written into its program as
// constants, so that every loop a pass runs has a known count and the shader compiler can unroll
// it, and nothing of it is a uniform read per fragment.
#pragma once

#include "PassLowering.h"

#include <string>

namespace qp::matte_compiler {

struct PassGeometry {
  int inWidth = 0, inHeight = 0, inSlices = 0;  // the pass's input tensor (slices of four channels)
  int inChannels = 0;
  int outWidth = 0, outHeight = 0, outSlices = 0;
  int outChannels = 0;  // of the output tensor: its last slice may hold fewer than four
  int kernelWidth = 1, kernelHeight = 1, strideX = 1, strideY = 1;
  int padX = 0, padY = 0;  // pixels before the picture: SAME puts the odd one after, as TFLite does
  int firstSlices = 0;     // output slices of a squeeze pass's first stage
  bool alignCorners = false, halfPixelCenters = false;
};

PassGeometry passGeometry(const LoweredNetwork& network, const LoweredPass& pass);

// The geometry as #define lines for the pass's kind (the names matte/glsl/tensor.glsl lists).
std::string geometryDefines(PassKind kind, const PassGeometry& g);

}  // namespace qp::matte_compiler
