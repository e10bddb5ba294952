// The command line of qp-preview, parsed (CLI11) and checked before anything opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qppreview {

struct PreviewOptions {
    std::string input;       // a video, a still or a numbered PNG sequence
    std::string camera;      // or a V4L2 device
    uint32_t cameraWidth = 640, cameraHeight = 480;
    uint32_t width = 0, height = 0;  // scale a file source to this; 0: its own size
    std::string pluginPath;  // empty: $QP_PLUGIN, else the built plugin
    std::string presetPath;  // applied at start
    bool keyOn = false;      // --key clean-plate
    uint32_t plateFrames = 31;
    double bpm = 120.0;
    bool paused = false;
    bool loop = true;
    bool passTimes = true;   // set FX_PASS_TIMES for the plugin and show the stages
    bool wallClock = false;
    // Scripted runs: play this many frames, write the screenshots, exit.
    std::optional<uint64_t> frames;
    std::string screenshotPath;        // the plugin's output, straight alpha
    std::string windowScreenshotPath;  // the whole window
    bool measure = false;  // wait for the plugin's GPU work after each call, to split the frame time
    uint32_t windowWidth = 0, windowHeight = 0;  // 0: fit the source and the controls
};

struct ParsedPreviewOptions {
    PreviewOptions options;
    std::string error;  // empty when valid
    bool helpShown = false;
    std::string help;
    bool ok() const { return error.empty(); }
};

// args excludes the program name.
ParsedPreviewOptions parsePreviewOptions(const std::vector<std::string>& args);

}  // namespace qppreview
