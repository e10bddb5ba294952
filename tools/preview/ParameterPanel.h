// The plugin's parameters as controls, made from the table the plugin published: its display
// names, a slider over each range's real range, a combo of each option's labels, a checkbox
// for switches, grouped under the plugin's own parameter groups. Values and their text are
// read back from the plugin (codes 9 and 7) every frame, so the panel shows what it holds.
#pragma once

#include "HostedPlugin.h"

#include <string>
#include <vector>

namespace qppreview {



// The groups in the order the table first names them; parameters without a group come first,
// under "" (shown without a header).
struct ParameterGroup {
    std::string name;
    std::vector<size_t> members;  // indices into the table
};
std::vector<ParameterGroup> groupParameters(const std::vector<hostlib::ParamInfo>& table);

// A plugin's display text used as an ImGui format string: '%' doubled.
std::string literalFormat(const std::string& text);

class ParameterPanel {
public:
    explicit ParameterPanel(const std::vector<hostlib::ParamInfo>& table);

    // Draws the controls inside the current ImGui window and sends changes with code 8.
    // Returns true when any value changed this frame.
    bool draw(qprender::HostedPlugin& plugin);
    // Every settable parameter back to its default.
    static void resetAll(qprender::HostedPlugin& plugin);

private:
    bool drawParameter(qprender::HostedPlugin& plugin, const hostlib::ParamInfo& p);

    std::vector<hostlib::ParamInfo> table_;
    std::vector<ParameterGroup> groups_;
};

}  // namespace qppreview
