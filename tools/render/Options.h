// The command line of qp-render, parsed and checked before anything is loaded or rendered.
// Parameter names and values are only split here; whether they exist is decided against the
// plugin's own table (ParameterSettings.h).
#pragma once

#include "CleanPlateKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qprender {

// One "--set NAME=VALUE", split at the first '='.
struct ParameterAssignment {
    std::string name;
    std::string value;
};

enum class KeyMode { None, CleanPlate };

struct RenderOptions {
    std::string input;
    std::string output;
    bool showHelp = false;
    bool listParams = false;
    std::vector<ParameterAssignment> assignments;
    std::string presetPath;  // a JSON preset applied before the --set assignments; empty: none
    std::optional<uint64_t> frames;  // at most this many frames
    double startSeconds = 0.0;
    std::optional<double> fps;  // overrides the clip's rate (the clip is resampled to it)
    double bpm = 120.0;
    uint32_t width = 0, height = 0;  // 0: the input's size
    std::string pluginPath;  // empty: $QP_PLUGIN, else the built-in default
    std::string codec;  // a video output's codec (VideoCodecs.h); empty: its container's default
    KeyMode key = KeyMode::None;
    uint32_t plateFrames = 31;
    KeySettings keySettings;
    bool wallClock = false;  // leave the plugin clock on the wall clock (runs are then not repeatable)
};

struct ParsedCommandLine {
    RenderOptions options;
    std::string error;  // empty when the command line is valid
    bool ok() const { return error.empty(); }
};

// args excludes the program name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText(const std::string& programName);

// --plugin wins, then $QP_PLUGIN (when set and not empty), then the path this build produced. A
// bare name of a file in the current folder becomes "./name", so that it is loaded as that file.
std::string choosePluginPath(const std::string& fromOption, const char* fromEnvironment, const std::string& builtIn);

}  // namespace qprender
