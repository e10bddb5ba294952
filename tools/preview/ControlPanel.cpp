/*
 * Draws the control widgets for one window frame and returns what the user asked for as a set of
 * flags. draw() starts from cleared flags, fills them from the buttons and then lets
 * readShortcuts() add the key presses. Playback state stays with the caller: it comes in as const
 * and is not changed here. The panel itself keeps just the two path fields, which ImGui edits in
 * place.
 */
#include "ControlPanel.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstring>

namespace qppreview {

namespace {

// Keeps at most 1023 characters. strncpy writes no terminator when the text fills its limit, hence
// the explicit one in the last byte.
void copyInto(std::array<char, 1024>& field, const std::string& text)
{
    std::strncpy(field.data(), text.c_str(), field.size() - 1);
    field.back() = '\0';
}

void readShortcuts(const std::vector<KeyPress>& keys, ControlPanelActions& actions)
{
    if (ImGui::GetIO().WantTextInput)
        return;
    for (const KeyPress& press : keys) {
        const bool control = (press.mods & GLFW_MOD_CONTROL) != 0;
        // Tested before the repeat check, so holding Right keeps stepping while the other keys
        // count once per press.
        if (press.key == GLFW_KEY_RIGHT)
            actions.step = true;  // held down, it steps on
        if (press.repeat)
            continue;
        switch (press.key) {
        case GLFW_KEY_SPACE:
            // Flips the flag instead of setting it: Space together with a click on the button, or
            // pressed twice in one frame, cancels out.
            actions.togglePlay = !actions.togglePlay;
            break;
        case GLFW_KEY_HOME:
            actions.restart = true;
            break;
        case GLFW_KEY_L:
            actions.toggleLoop = !actions.toggleLoop;
            break;
        case GLFW_KEY_K:
            actions.toggleKey = !actions.toggleKey;
            break;
        case GLFW_KEY_F12:
            actions.screenshot = true;
            break;
        case GLFW_KEY_S:
            // Plain S changes nothing; the |= keeps a Save click made in the same frame.
            actions.savePreset |= control;
            break;
        case GLFW_KEY_O:
            actions.loadPreset |= control;
            break;
        case GLFW_KEY_Q:
            actions.quit |= control;
            break;
        default:
            break;
        }
    }
}

}  // namespace

ControlPanel::ControlPanel(const std::string& presetPath, const std::string& screenshotPath)
{
    copyInto(presetPath_, presetPath);
    copyInto(screenshotPath_, screenshotPath);
}

ControlPanelActions ControlPanel::draw(const ControlPanelState& state, const std::vector<KeyPress>& keys)
{
    ControlPanelActions actions;
    ImGui::TextWrapped("%s", state.source.c_str());
    ImGui::TextDisabled("%s", state.plugin.c_str());
    ImGui::TextDisabled("%s", state.gl.c_str());

    actions.togglePlay = ImGui::Button(state.playing ? "Pause" : "Play");
    ImGui::SameLine();
    actions.step = ImGui::Button("Step");
    ImGui::SameLine();
    ImGui::BeginDisabled(!state.canRestart);
    actions.restart = ImGui::Button("Restart");
    ImGui::SameLine();
    // ImGui writes the new value into this copy, which is then discarded; the returned flag is
    // what tells the caller.
    bool looping = state.looping;
    actions.toggleLoop = ImGui::Checkbox("Loop", &looping);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!state.keyAvailable);
    bool keyOn = state.keyOn;
    actions.toggleKey = ImGui::Checkbox("Key", &keyOn);
    ImGui::EndDisabled();
    // Refers to the last item drawn, so no other widget may come between it and the checkbox. The
    // flag lets the tooltip show even while the key is unavailable.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Clean-plate key: the subject against the clip's median frame (K)");
    ImGui::Text("frame %llu   host time %.3f s", static_cast<unsigned long long>(state.frame), state.hostSeconds);
    if (!state.keyStatus.empty())
        ImGui::TextDisabled("%s", state.keyStatus.c_str());

    ImGui::Separator();
    ImGui::Text("%.1f fps   frame %.2f ms   plugin call %.2f ms", state.framesPerSecond, state.frameMilliseconds,
        state.pluginMilliseconds);
    if (!state.passTimesOn) {
        ImGui::TextDisabled("per-stage times off (--no-pass-times)");
    } else if (state.stages.empty()) {
        ImGui::TextDisabled("per-stage times: the plugin reports every 30 frames");
    } else if (ImGui::BeginTable("stages", 4, ImGuiTableFlags_SizingStretchSame)) {
        double total = 0.0;
        for (const StageTime& stage : state.stages) {
            ImGui::TableNextColumn();
            ImGui::Text("%s %.2f", stage.stage.c_str(), stage.milliseconds);
            total += stage.milliseconds;
        }
        ImGui::EndTable();
        ImGui::TextDisabled("stages %.2f ms (GPU timer, 30-frame mean; report %llu)", total,
            static_cast<unsigned long long>(state.stageReports));
    }

    ImGui::Separator();
    // A negative width leaves that many pixels free on the right, here for the buttons on the same
    // line.
    ImGui::SetNextItemWidth(-110.0f);
    ImGui::InputText("##preset", presetPath_.data(), presetPath_.size());
    ImGui::SameLine();
    actions.savePreset |= ImGui::Button("Save");
    ImGui::SameLine();
    actions.loadPreset |= ImGui::Button("Load");
    ImGui::SetNextItemWidth(-110.0f);
    ImGui::InputText("##shot", screenshotPath_.data(), screenshotPath_.size());
    ImGui::SameLine();
    actions.screenshot |= ImGui::Button("Screenshot");

    if (!state.messages.empty()) {
        ImGui::Separator();
        for (const std::string& message : state.messages)
            ImGui::TextWrapped("%s", message.c_str());
    }
    // Runs last because several buttons above assign their flags with =, which would wipe out a
    // key press recorded earlier.
    readShortcuts(keys, actions);
    return actions;
}

}  // namespace qppreview
