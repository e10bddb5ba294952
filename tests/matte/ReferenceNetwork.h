// A float32 CPU reference of the person-matte network: each layer computed plainly from its
// description (matte/NetworkDescription.h), in the order the model gives, with no GPU code.
// Every tensor is kept, so a GPU layer's read-back can be compared with the same layer here.
#pragma once

#include "matte/NetworkDescription.h"

#include <cstddef>
#include <vector>

namespace qp::test {

// height × width × channels floats, channels innermost.
struct ReferenceTensor {
  int height = 0, width = 0, channels = 0;
  std::vector<float> values;

  float at(int y, int x, int c) const {
    return values[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
  float& at(int y, int x, int c) { return values[(static_cast<std::size_t>(y) * width + x) * channels + c]; }
};

ReferenceTensor makeTensor(const fx::matte::TensorShape& shape);

// One layer on its inputs (second is ignored unless the layer is Mul or Add).
ReferenceTensor runLayer(const fx::matte::Layer& layer, const fx::matte::TensorShape& outputShape,
                         const ReferenceTensor& input, const ReferenceTensor& second);

// The whole network on an RGB image in [0, 1] of the input tensor's size; returns every
// tensor, indexed as the network indexes them.
std::vector<ReferenceTensor> runNetwork(const fx::matte::Network& network, const ReferenceTensor& rgb);

}  // namespace qp::test
