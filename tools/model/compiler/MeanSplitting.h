// Splits the mean of a squeeze pass over a large tensor in two: a pass that takes the mean of
// each row, many fragments at once, then the squeeze over those rows. A squeeze pass writes a
// handful of texels, so whatever it reads, it reads in a handful of fragments one after another;
// over 128 × 72 texels that is most of the network's time on a processor that shades in software.
#pragma once

#include "PassLowering.h"

#include <vector>

namespace qp::matte_compiler {

// A squeeze whose input has at least this many pixels gets a row-means pass before it.
constexpr int kSplitMeanPixels = 1024;

// Adds, before each such squeeze pass, a RowMeans pass that reads its input as the squeeze did
// (times its scale, plus its addend) and writes a new height × 1 × channels tensor of the means
// of each row, which the squeeze then reads instead: every row has the same width, so the mean
// of the row means is the mean. Returns the new tensors.
std::vector<int> splitLargeMeans(LoweredNetwork& network, std::vector<LoweredPass>& passes);

}  // namespace qp::matte_compiler
