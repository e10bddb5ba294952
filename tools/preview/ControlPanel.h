// The session's side of the controls: what plays and how (transport, clean-plate key), what it
// costs (frame rate, frame time, the plugin's per-stage times), presets, screenshots and the
// latest messages. It only draws and reports what the user asked for; the session acts on it.
// Keyboard: Space play/pause, Right step, Home restart, L loop, K key, F12 screenshot,
// Ctrl+S save preset, Ctrl+O load preset, Ctrl+Q quit.
#pragma once

#include "PassTimesReport.h"
#include "PreviewWindow.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qppreview {

struct ControlPanelState {
    std::string source, plugin, gl;
    bool playing = false, looping = false, canRestart = false;
    bool keyOn = false, keyAvailable = false;
    std::string keyStatus;
    uint64_t frame = 0;
    double hostSeconds = 0.0;
    double framesPerSecond = 0.0, frameMilliseconds = 0.0, pluginMilliseconds = 0.0;
    bool passTimesOn = false;
    std::vector<StageTime> stages;
    uint64_t stageReports = 0;
    std::vector<std::string> messages;  // newest last
};

struct ControlPanelActions {
    bool togglePlay = false, step = false, restart = false, toggleLoop = false, toggleKey = false;
    bool screenshot = false, savePreset = false, loadPreset = false, quit = false;
};

class ControlPanel {
public:
    ControlPanel(const std::string& presetPath, const std::string& screenshotPath);

    // Draws into the current ImGui window; the shortcut keys among `keys` count as clicks
    // (none while a text field has the keyboard).
    ControlPanelActions draw(const ControlPanelState& state, const std::vector<KeyPress>& keys);

    std::string presetPath() const { return presetPath_.data(); }
    std::string screenshotPath() const { return screenshotPath_.data(); }

private:
    std::array<char, 1024> presetPath_{};
    std::array<char, 1024> screenshotPath_{};
};

}  // namespace qppreview
