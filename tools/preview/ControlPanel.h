// The session's side of the controls: what plays and how (transport, clean-plate key), what it
// costs (frame rate, frame time, the plugin's per-stage times), presets, screenshots and the
// latest messages. It only draws and reports what the user asked for; the session acts on it.
// Keyboard: Space play/pause, Right step, Home restart, L loop, K key, F12 screenshot,
// Ctrl+S save preset, Ctrl+O load preset.
#pragma once

#include "PassTimesReport.h"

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
    bool screenshot = false, savePreset = false, loadPreset = false;
};

class ControlPanel {
public:
    ControlPanel(const std::string& presetPath, const std::string& screenshotPath);

    // Draws into the current ImGui window; keyboard shortcuts count as clicks.
    ControlPanelActions draw(const ControlPanelState& state);

    std::string presetPath() const { return presetPath_.data(); }
    std::string screenshotPath() const { return screenshotPath_.data(); }

private:
    std::array<char, 1024> presetPath_{};
    std::array<char, 1024> screenshotPath_{};
};

}  // namespace qppreview
