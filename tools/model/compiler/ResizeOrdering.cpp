/*
 * Walks the pass list once and replaces an eligible resize, together with the convolution fused
 * into it or run by the next pass, with a convolution on the small tensor and a resize after it.
 * Both arguments change in place: the list is spliced and each move appends a tensor to the
 * network, so anything sized by the tensor count has to be built afterwards. A resize that fails a
 * check stays as it was.
 */
#include "ResizeOrdering.h"

#include <algorithm>

namespace qp::matte_compiler {
namespace {

bool isPlainPointwise(const LoweredLayer& l)
{
  return l.op == Op::Conv2D && l.kernelHeight == 1 && l.kernelWidth == 1 && l.strideX == 1 && l.strideY == 1 &&
         l.activation == Activation::None;
}

bool upsamples(const Shape& in, const Shape& out) { return out.width * out.height > in.width * in.height; }

// Whether any pass other than `except` reads `tensor`.
bool readElsewhere(const std::vector<LoweredPass>& passes, int tensor, size_t except)
{
  for (size_t i = 0; i < passes.size(); ++i) {
    if (i == except) continue;
    const LoweredPass& p = passes[i];
    // The network's output is not an operand of a pass, so that use goes unnoticed here and the
    // caller tests for it separately.
    if (p.input == tensor || p.inputScale == tensor || p.inputAddend == tensor || p.combineWith == tensor) return true;
  }
  return false;
}

}  // namespace

std::vector<int> convolveBeforeUpsampling(LoweredNetwork& network, std::vector<LoweredPass>& passes)
{
  std::vector<int> added;
  for (size_t i = 0; i < passes.size(); ++i) {
    LoweredPass& resize = passes[i];
    if (resize.kind != PassKind::Resize || resize.mainActivation != Activation::None ||
        resize.combine != Combine::None || resize.pointwise[1] >= 0)
      continue;
    int pointwise = resize.pointwise[0];
    size_t convolutionPass = i;  // the pass that runs the convolution now, if a pass of its own
    // An activation after the convolution runs after the resize instead.
    Activation after = resize.pointwiseActivation[0];
    if (pointwise < 0) {
      // A resize alone whose output only a following plain 1 × 1 convolution pass reads.
      if (i + 1 >= passes.size() || network.output == resize.output) continue;
      const LoweredPass& next = passes[i + 1];
      if (next.kind != PassKind::Convolution || next.input != resize.output || next.inputScale >= 0 ||
          next.inputAddend >= 0 || next.combine != Combine::None || next.main < 0 ||
          next.layers.size() != (next.mainActivation == Activation::None ? 1u : 2u) ||
          readElsewhere(passes, resize.output, i + 1))
        continue;
      pointwise = next.main;
      convolutionPass = i + 1;
      after = next.mainActivation;
    }
    const LoweredLayer& convolution = network.layers[static_cast<size_t>(pointwise)];
    if (!isPlainPointwise(convolution)) continue;
    // Copies, because appending to the tensor list below may reallocate it.
    const Shape small = network.tensors[static_cast<size_t>(resize.input)];
    const Shape large = network.tensors[static_cast<size_t>(resize.output)];
    if (!upsamples(small, large)) continue;
    const int output = convolutionPass == i ? resize.output : passes[convolutionPass].output;
    const Shape result = network.tensors[static_cast<size_t>(output)];

    // A 16 × 16 × 64 input resized to 32 × 32 and convolved to 24 channels gets a 16 × 16 × 24
    // tensor here.
    network.tensors.push_back({small.height, small.width, result.channels});
    const int convolved = static_cast<int>(network.tensors.size()) - 1;
    added.push_back(convolved);
    LoweredPass first;
    first.kind = PassKind::Convolution;
    first.input = resize.input;
    first.main = pointwise;
    first.output = convolved;

    LoweredPass second;
    second.kind = PassKind::Resize;
    second.main = resize.main;
    // The activation is not linear, so it has to stay behind the interpolation: halfway between -2
    // and 4, Relu after the resize gives 1, before it 2.
    second.mainActivation = after;
    second.input = convolved;
    second.output = output;
    second.layers = resize.layers;
    if (convolutionPass != i)
      second.layers.insert(second.layers.end(), passes[convolutionPass].layers.begin(), passes[convolutionPass].layers.end());
    std::sort(second.layers.begin(), second.layers.end());

    // Erasing invalidates `resize`, so both replacements are complete before this point.
    passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(i),
                 passes.begin() + static_cast<std::ptrdiff_t>(convolutionPass) + 1);
    passes.insert(passes.begin() + static_cast<std::ptrdiff_t>(i), {first, second});
    // Steps over the resize just inserted, which would otherwise be examined again together with
    // the pass behind it.
    ++i;
  }
  return added;
}

}  // namespace qp::matte_compiler
