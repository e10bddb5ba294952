// Pools the tensors the passes write into as few textures as their lifetimes allow.
#pragma once

#include "PassLowering.h"

#include <vector>

namespace qp::matte_compiler {

// One texture holding, in turn, tensors whose lifetimes do not overlap; sized in texels for the
// largest of them. A tensor of W × H × C has ⌈C / 4⌉ slices of four channels side by side
// (W · ⌈C / 4⌉ × H); one that a squeeze pass writes, four slices a fragment, lives in a texture
// array of four layers instead: slice s in layer s mod 4, columns from ⌊s / 4⌋ · W on.
struct PooledTarget {
  int width = 0, height = 0;
  int layers = 1;
  bool halfFloat = false;
};

// Whether the pass's output is written four slices a fragment into a layered target.
bool writesLayers(const LoweredPass& pass);

struct TargetPlan {
  std::vector<PooledTarget> targets;
  std::vector<int> tensorTargets;  // per tensor, -1 for one that no pass writes
};

// Interval allocation over the pass order: a tensor lives from the pass that writes it to the
// last pass that reads it; one whose lifetime has ended frees its target for the next. The
// network's output gets a target of its own at exactly its size (the plugin samples it).
// `halfFloat` says per tensor whether it may be stored as half floats; halves and floats pool
// apart, as do layered and plain targets.
TargetPlan allocateTargets(const LoweredNetwork& network, const std::vector<LoweredPass>& passes,
                           const std::vector<bool>& halfFloat);

}  // namespace qp::matte_compiler
