// Which plugin binary a tool loads when none is named (--plugin, $QP_PLUGIN): the one beside the
// tool, then one folder up (a tool kept in a bin/ folder beside the plugin), then the one the
// build that made the tool produced. A copied or installed tool so finds its own plugin, and
// the build tree's only when there is none.
#pragma once

#include <string>

namespace qprender {

struct DefaultPlugin {
    std::string path;
    // Which one was taken, when it is not the obvious one (beside the tool, or the build's own
    // for a tool still in that build); empty otherwise.
    std::string note;
};

// toolFolder: the folder of the running program; buildPlugin: the plugin its build made.
DefaultPlugin findDefaultPlugin(const std::string& toolFolder, const std::string& buildPlugin);

// The folder of the running program (from /proc/self/exe); empty when it cannot be told.
std::string runningProgramFolder();

}  // namespace qprender
