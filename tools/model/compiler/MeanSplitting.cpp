/*
 * Edits the pass list in place: a squeeze over a large input gets a row-means pass in front and is
 * pointed at that pass's output.
 */
#include "MeanSplitting.h"

namespace qp::matte_compiler {

std::vector<int> splitLargeMeans(LoweredNetwork& network, std::vector<LoweredPass>& passes) {
  std::vector<int> added;
  for (size_t i = 0; i < passes.size(); ++i) {
    if (passes[i].kind != PassKind::Squeeze) continue;
    // Copied, not referenced: the push_back below may reallocate network.tensors.
    const Shape in = network.tensors[static_cast<size_t>(passes[i].input)];
    if (in.width * in.height < kSplitMeanPixels) continue;

    network.tensors.push_back({in.height, 1, in.channels});
    const int rows = static_cast<int>(network.tensors.size()) - 1;
    added.push_back(rows);
    LoweredPass rowMeans;
    rowMeans.kind = PassKind::RowMeans;
    rowMeans.input = passes[i].input;
    rowMeans.inputScale = passes[i].inputScale;
    rowMeans.inputAddend = passes[i].inputAddend;
    rowMeans.output = rows;

    LoweredPass& squeeze = passes[i];
    squeeze.input = rows;
    // The row pass has already applied the scale and addend; keeping them here would apply them
    // twice.
    squeeze.inputScale = -1;
    squeeze.inputAddend = -1;
    // Moves the squeeze to i + 1, so the extra increment steps over it. The squeeze reference must
    // not be used after this.
    passes.insert(passes.begin() + static_cast<std::ptrdiff_t>(i), rowMeans);
    ++i;
  }
  return added;
}

}  // namespace qp::matte_compiler
