// The CPU counterpart of the matte's guided filter (matte/MatteRefinement), written from the
// filter's definition: over each (2r + 1)² window of the matte's grid (the edge texels repeated
// beyond it), the least-squares model p ≈ A · I + b of the matte p in the guide's colour I, with
// ε added to the diagonal of I's covariance; then each texel's model the mean of the models of
// the windows that hold it. Read at a point, the model is interpolated bilinearly and applied to
// the picture's colour there, clamped to [0, 1].
#pragma once

#include "ReferenceNetwork.h"

#include <array>
#include <vector>

namespace qp::test {

struct GuidedMatteModel {
    int width = 0, height = 0;
    std::vector<std::array<double, 4>> texels;  // A (three weights) and b; row 0 at the top

    // At picture coordinates (u, v), v = 0 at the bottom, for the picture's colour rgb there.
    double matteAt(double u, double v, const std::array<double, 3>& rgb) const;
};

// guide: three channels, matte: one, both of the matte's size, row 0 at the top.
GuidedMatteModel guidedMatteModel(
    const ReferenceTensor& guide, const ReferenceTensor& matte, int radius, double epsilon);

}  // namespace qp::test
