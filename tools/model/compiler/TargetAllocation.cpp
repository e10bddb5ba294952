#include "TargetAllocation.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace qp::matte_compiler {
namespace {

long long area(long long width, long long height) { return width * height; }

}  // namespace

bool writesLayers(const LoweredPass& pass) { return pass.kind == PassKind::Squeeze; }

TargetPlan allocateTargets(const LoweredNetwork& network, const std::vector<LoweredPass>& passes,
                           const std::vector<bool>& halfFloat) {
  const size_t tensorCount = network.tensors.size();
  if (halfFloat.size() != tensorCount) throw std::invalid_argument("one half-float flag per tensor expected");
  // The last pass that reads each tensor; the output is read after every pass.
  std::vector<int> lastRead(tensorCount, -1);
  for (size_t p = 0; p < passes.size(); ++p) {
    const LoweredPass& pass = passes[p];
    for (const int t : {pass.input, pass.inputScale, pass.inputAddend, pass.combineWith}) {
      if (t >= 0) lastRead[static_cast<size_t>(t)] = static_cast<int>(p);
    }
  }
  lastRead[static_cast<size_t>(network.output)] = INT_MAX;

  TargetPlan plan;
  plan.tensorTargets.assign(tensorCount, -1);
  std::vector<int> busyUntil;  // per target, the last pass that still reads what it holds
  std::vector<bool> exclusive;
  for (size_t p = 0; p < passes.size(); ++p) {
    const int t = passes[p].output;
    const Shape& s = network.tensors[static_cast<size_t>(t)];
    const int layers = writesLayers(passes[p]) ? 4 : 1;
    const int width = s.width * ((slicesOf(s.channels) + layers - 1) / layers), height = s.height;
    const bool half = halfFloat[static_cast<size_t>(t)];
    const bool ownTarget = t == network.output;
    // Of the targets free before this pass, the one that grows least to hold the tensor (the
    // smallest of those that need not grow); a new one when every one would grow by more than
    // the tensor itself takes.
    int best = -1;
    long long bestGrowth = area(width, height) + 1, bestArea = LLONG_MAX;
    for (size_t i = 0; i < plan.targets.size() && !ownTarget; ++i) {
      const PooledTarget& target = plan.targets[i];
      if (busyUntil[i] >= static_cast<int>(p) || exclusive[i] || target.halfFloat != half || target.layers != layers)
        continue;
      const long long growth = area(std::max(target.width, width), std::max(target.height, height)) -
                               area(target.width, target.height);
      const long long size = area(target.width, target.height);
      if (growth < bestGrowth || (growth == bestGrowth && size < bestArea)) {
        best = static_cast<int>(i);
        bestGrowth = growth;
        bestArea = size;
      }
    }
    if (best < 0) {
      plan.targets.push_back({0, 0, layers, half});
      busyUntil.push_back(-1);
      exclusive.push_back(ownTarget);
      best = static_cast<int>(plan.targets.size()) - 1;
    }
    PooledTarget& target = plan.targets[static_cast<size_t>(best)];
    target.width = std::max(target.width, width);
    target.height = std::max(target.height, height);
    // A tensor nobody reads still needs its target for the pass that writes it.
    busyUntil[static_cast<size_t>(best)] = std::max(lastRead[static_cast<size_t>(t)], static_cast<int>(p));
    plan.tensorTargets[static_cast<size_t>(t)] = best;
  }
  return plan;
}

}  // namespace qp::matte_compiler
