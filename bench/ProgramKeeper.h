// Keeps the plugin's shared programs alive between measurements. The program cache frees a
// program with its last user, so without a keeper every scenario would compile (and llvmpipe
// JIT) everything again in its warm-up. The keeper is one small instance that has rendered
// once under every scenario's settings, so it holds every lazily built program too.
#pragma once

#include "BenchHost.h"
#include "HostSurface.h"

#include <memory>
#include <string>
#include <vector>

namespace qpbench {

class ProgramKeeper {
public:
    bool start(LoadedPlugin& plugin, const std::vector<Scenario>& scenarios, std::string* error);
    // Before measuring GL memory: the keeper's programs would hide the instances' own.
    void release();

private:
    std::unique_ptr<EffectSlot> slot_;
    HostSurface surface_;
};

}  // namespace qpbench
