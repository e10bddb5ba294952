// The CPU counterpart of the matte's input pass: the picture at the network's input size, four
// bilinear taps a quarter tensor pixel from each centre, kept half a pixel inside the picture,
// row 0 at the top.
#pragma once

#include "ReferenceNetwork.h"

#include <array>
#include <vector>

namespace qp::test {

// rgba: width × height RGBA8 pixels, bottom row first, as uploaded to GL. crop: the part of the
// picture the tensor covers, (left, top, right, bottom) in 0..1 from its top left.
ReferenceTensor referenceInput(const std::vector<unsigned char>& rgba, int width, int height,
                               const fx::matte::TensorShape& shape, const std::array<float, 4>& crop = {0, 0, 1, 1});

// Channel c of the picture (as for referenceInput) at (u, v), v = 0 at the bottom: bilinear,
// clamp to edge, in [0, 1].
float samplePicture(const std::vector<unsigned char>& rgba, int width, int height, float u, float v, int c);

// The matte (one channel, row 0 at the top of the picture) at picture coordinates (u, v),
// v = 0 at the picture's bottom, filtered as the passes sample its texture at (u, 1 − v):
// bilinear, clamp to edge.
float sampleMatte(const ReferenceTensor& matte, float u, float v);

}  // namespace qp::test
