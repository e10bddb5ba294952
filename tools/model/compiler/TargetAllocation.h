// Pools the tensors the passes write into as few textures as their lifetimes allow.
#pragma once

#include "PassLowering.h"

#include <vector>

namespace qp::matte_compiler {

// One texture holding, in turn, tensors whose lifetimes do not overlap; sized in texels for the
// largest of them (a tensor of W × H × C takes W · ⌈C / 4⌉ × H).
struct PooledTarget {
  int width = 0, height = 0;
  bool halfFloat = false;
};

struct TargetPlan {
  std::vector<PooledTarget> targets;
  std::vector<int> tensorTargets;  // per tensor, -1 for one that no pass writes
};

// Interval allocation over the pass order: a tensor lives from the pass that writes it to the
// last pass that reads it; one whose lifetime has ended frees its target for the next. The
// network's output gets a target of its own at exactly its size (the plugin samples it).
// `halfFloat` says per tensor whether it may be stored as half floats; halves and floats pool
// apart.
TargetPlan allocateTargets(const LoweredNetwork& network, const std::vector<LoweredPass>& passes,
                           const std::vector<bool>& halfFloat);

}  // namespace qp::matte_compiler
