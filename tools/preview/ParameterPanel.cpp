/*
 * Sorts the parameter table into groups once, then draws a control for each visible parameter in
 * each window frame. A control takes its value and text from the plugin, and an edit goes straight
 * back through setParameter, so the panel holds no values of its own. The changed flag travels up
 * to the caller, which uses it to process the frame on show again.
 */
#include "ParameterPanel.h"

#include "HostedPlugin.h"
#include "ParameterSettings.h"

#include "hostlib/HostABI.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace qppreview {

namespace param_type = hostlib::param_type;

std::vector<ParameterGroup> groupParameters(const std::vector<hostlib::ParamInfo>& table)
{
    // The unnamed group is seeded first so that it leads wherever its parameters stand in the
    // table. Group names "A", "", "A" give "" with member 1, then "A" with members 0 and 2.
    std::vector<ParameterGroup> groups{{"", {}}};
    for (size_t i = 0; i < table.size(); ++i) {
        auto group = std::find_if(
            groups.begin(), groups.end(), [&](const ParameterGroup& g) { return g.name == table[i].group; });
        if (group == groups.end()) {
            groups.push_back({table[i].group, {}});
            // push_back may move the vector's storage, so the iterator is taken anew.
            group = groups.end() - 1;
        }
        group->members.push_back(i);
    }
    if (groups.front().members.empty())
        groups.erase(groups.begin());
    return groups;
}

// ImGui runs the text through printf-style formatting: "50%" becomes "50%%" and prints as "50%"
// again, where a lone '%' would be read as a conversion.
std::string literalFormat(const std::string& text)
{
    std::string format;
    for (char c : text) {
        format += c;
        if (c == '%')
            format += '%';
    }
    return format;
}

ParameterPanel::ParameterPanel(const std::vector<hostlib::ParamInfo>& table)
    : table_(table), groups_(groupParameters(table))
{
}

void ParameterPanel::resetAll(qprender::HostedPlugin& plugin)
{
    for (const hostlib::ParamInfo& p : plugin.parameters())
        if (qprender::settableParameter(p))
            plugin.setParameter(p.index, p.defaultValue);
}

bool ParameterPanel::draw(qprender::HostedPlugin& plugin)
{
    bool changed = false;
    if (ImGui::Button("Reset all")) {
        resetAll(plugin);
        changed = true;
    }
    for (const ParameterGroup& group : groups_) {
        // A closed header skips its members, so their values are not read from the plugin either.
        // The unnamed group has no header and cannot be closed.
        if (!group.name.empty() && !ImGui::CollapsingHeader(group.name.c_str(), ImGuiTreeNodeFlags_DefaultOpen))
            continue;
        for (size_t member : group.members)
            changed |= drawParameter(plugin, table_[member]);
    }
    return changed;
}

bool ParameterPanel::drawParameter(qprender::HostedPlugin& plugin, const hostlib::ParamInfo& p)
{
    if (!plugin.visible(p.index))
        return false;
    const std::string& label = p.displayName.empty() ? p.name : p.displayName;
    // The index keeps ImGui ids apart when two parameters share a label, and for the "R" buttons,
    // which all do. A return after this point must call PopID first.
    ImGui::PushID(static_cast<int>(p.index));
    bool changed = false;
    if (!qprender::settableParameter(p)) {
        ImGui::TextDisabled("%s: %s", label.c_str(), plugin.displayText(p.index).c_str());
        ImGui::PopID();
        return false;
    }
    if (ImGui::SmallButton("R"))
        changed = plugin.setParameter(p.index, p.defaultValue);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Reset %s to its default (%s)", label.c_str(),
            qprender::formatParameterValue(p, p.defaultValue).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-150.0f);
    // Read after the reset button, so that a reset shows in the same window frame.
    const float value = plugin.parameterValue(p.index);
    const std::string shown = plugin.displayText(p.index);
    if (p.type == param_type::kOption) {
        // Stays -1 when no option's value equals the plugin's exactly; the combo then shows the
        // plugin's own text.
        int selected = -1;
        for (size_t i = 0; i < p.elementNames.size(); ++i)
            if (qprender::optionValue(p, i) == value)
                selected = static_cast<int>(i);
        const char* preview = selected >= 0 ? p.elementNames[static_cast<size_t>(selected)].c_str() : shown.c_str();
        if (ImGui::BeginCombo(label.c_str(), preview)) {
            for (size_t i = 0; i < p.elementNames.size(); ++i) {
                if (ImGui::Selectable(p.elementNames[i].c_str(), static_cast<int>(i) == selected)) {
                    changed = plugin.setParameter(p.index, qprender::optionValue(p, i));
                }
            }
            ImGui::EndCombo();
        }
    } else if (p.type == param_type::kBoolean) {
        bool on = value != 0.0f;
        if (ImGui::Checkbox(label.c_str(), &on))
            changed = plugin.setParameter(p.index, on ? 1.0f : 0.0f);
        ImGui::SameLine();
        ImGui::TextDisabled("%s", shown.c_str());
    } else if (p.type == param_type::kInteger) {
        // The bounds are rounded inwards, so that the slider's ends are whole numbers within the
        // range: 0.5 to 3.7 becomes 1 to 3.
        int whole = static_cast<int>(std::lround(value));
        if (ImGui::SliderInt(label.c_str(), &whole, static_cast<int>(std::ceil(p.minimum)),
                static_cast<int>(std::floor(p.maximum)), literalFormat(shown).c_str(),
                ImGuiSliderFlags_NoRoundToFormat))
            changed = plugin.setParameter(p.index, static_cast<float>(whole));
    } else {
        // ImGui lets a value typed into a slider pass its ends, hence the clamp before it is sent.
        float edited = value;
        if (ImGui::SliderFloat(label.c_str(), &edited, p.minimum, p.maximum, literalFormat(shown).c_str(),
                ImGuiSliderFlags_NoRoundToFormat))
            changed = plugin.setParameter(p.index, std::clamp(edited, p.minimum, p.maximum));
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s (%s)", p.name.c_str(), qprender::parameterKind(p).c_str());
    ImGui::PopID();
    return changed;
}

}  // namespace qppreview
