// Moves a 1 × 1 convolution that follows an upsampling bilinear resize to before it. Both are
// linear and the resize's weights at each pixel sum to one (so the bias passes through), so the
// convolution on the small tensor then the resize gives what the resize then the convolution
// gives; the convolution then runs on a quarter of the pixels, and the resize reads one slice a
// fragment where a fused resize and convolution read every slice of the resize's input four times.
#pragma once

#include "PassLowering.h"

#include <vector>

namespace qp::matte_compiler {

// For each Resize pass that upsamples and either holds a pointwise stage or is read only by the
// next pass, a 1 × 1 convolution of its own: the convolution pass (main the convolution layer,
// replacing no layer) writes a new tensor at the resize's input size, and the resize pass that
// follows reads it, writes what the convolution wrote and replaces both layers. Only where no
// activation, scale, addend or combine lies between them; an activation after the convolution
// runs after the resize. Returns the new tensors.
std::vector<int> convolveBeforeUpsampling(LoweredNetwork& network, std::vector<LoweredPass>& passes);

}  // namespace qp::matte_compiler
