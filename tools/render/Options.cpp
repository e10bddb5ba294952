#include "Options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace qprender {

namespace {

// Whole-string numbers only: "0.5x", "", "nan" and "inf" are not numbers here.
bool parseFiniteNumber(const std::string& text, double* value)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

bool parseCount(const std::string& text, uint64_t maximum, uint64_t* value)
{
    if (text.empty() || text.size() > 12)
        return false;
    uint64_t parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        parsed = parsed * 10 + static_cast<uint64_t>(c - '0');
    }
    if (parsed < 1 || parsed > maximum)
        return false;
    *value = parsed;
    return true;
}

bool parseSize(const std::string& text, uint32_t* width, uint32_t* height)
{
    constexpr uint64_t kMaxSide = 16384;
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    uint64_t w = 0, h = 0;
    if (!parseCount(text.substr(0, x), kMaxSide, &w) || !parseCount(text.substr(x + 1), kMaxSide, &h))
        return false;
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

using ValueHandler = std::function<std::string(const std::string& value, RenderOptions& options)>;

std::string numberIn(
    const std::string& option, const std::string& value, double low, double high, bool lowIncluded, double* out)
{
    double parsed = 0.0;
    if (!parseFiniteNumber(value, &parsed) || (lowIncluded ? parsed < low : parsed <= low) || parsed > high) {
        char text[160];
        std::snprintf(text, sizeof text, "%s takes a number %s %g and at most %g, not \"%s\"", option.c_str(),
            lowIncluded ? "of at least" : "above", low, high, value.c_str());
        return text;
    }
    *out = parsed;
    return {};
}

const std::map<std::string, ValueHandler>& valueOptions()
{
    static const std::map<std::string, ValueHandler> handlers = {
        {"--set",
            [](const std::string& value, RenderOptions& o) -> std::string {
                const size_t equals = value.find('=');
                if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
                    return "--set takes NAME=VALUE (for example --set \"Render Scale=50%\"), not \"" + value + "\"";
                o.assignments.push_back({value.substr(0, equals), value.substr(equals + 1)});
                return {};
            }},
        {"--frames",
            [](const std::string& value, RenderOptions& o) -> std::string {
                uint64_t frames = 0;
                if (!parseCount(value, 10000000, &frames))
                    return "--frames takes a whole number of at least 1, not \"" + value + "\"";
                o.frames = frames;
                return {};
            }},
        {"--start",
            [](const std::string& value, RenderOptions& o) {
                return numberIn("--start", value, 0.0, 1e7, true, &o.startSeconds);
            }},
        {"--fps",
            [](const std::string& value, RenderOptions& o) {
                double fps = 0.0;
                std::string error = numberIn("--fps", value, 0.0, 1000.0, false, &fps);
                if (error.empty())
                    o.fps = fps;
                return error;
            }},
        {"--bpm",
            [](const std::string& value, RenderOptions& o) {
                return numberIn("--bpm", value, 0.0, 10000.0, false, &o.bpm);
            }},
        {"--size",
            [](const std::string& value, RenderOptions& o) -> std::string {
                if (!parseSize(value, &o.width, &o.height))
                    return "--size takes WIDTHxHEIGHT, each 1 to 16384 (for example 384x288), not \"" + value + "\"";
                return {};
            }},
        {"--plugin",
            [](const std::string& value, RenderOptions& o) -> std::string {
                o.pluginPath = value;
                return {};
            }},
        {"--key",
            [](const std::string& value, RenderOptions& o) -> std::string {
                if (value == "clean-plate")
                    o.key = KeyMode::CleanPlate;
                else if (value == "none")
                    o.key = KeyMode::None;
                else
                    return "--key takes clean-plate or none, not \"" + value + "\"";
                return {};
            }},
        {"--plate-frames",
            [](const std::string& value, RenderOptions& o) -> std::string {
                uint64_t frames = 0;
                if (!parseCount(value, 1000, &frames) || frames < 3)
                    return "--plate-frames takes a whole number from 3 to 1000, not \"" + value + "\"";
                o.plateFrames = static_cast<uint32_t>(frames);
                return {};
            }},
        {"--key-threshold",
            [](const std::string& value, RenderOptions& o) {
                double threshold = 0.0;
                std::string error = numberIn("--key-threshold", value, 0.0, 1.7, false, &threshold);
                if (error.empty())
                    o.keySettings.threshold = static_cast<float>(threshold);
                return error;
            }},
        {"--key-softness",
            [](const std::string& value, RenderOptions& o) {
                double softness = 0.0;
                std::string error = numberIn("--key-softness", value, 0.0, 1.0, true, &softness);
                if (error.empty())
                    o.keySettings.softness = static_cast<float>(softness);
                return error;
            }},
        {"--key-cleanup",
            [](const std::string& value, RenderOptions& o) -> std::string {
                uint64_t radius = 0;
                if (value == "0")
                    o.keySettings.cleanupRadius = 0;
                else if (parseCount(value, 8, &radius))
                    o.keySettings.cleanupRadius = static_cast<uint32_t>(radius);
                else
                    return "--key-cleanup takes a radius from 0 to 8 pixels, not \"" + value + "\"";
                return {};
            }},
    };
    return handlers;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args)
{
    ParsedCommandLine parsed;
    RenderOptions& options = parsed.options;
    std::vector<std::string> positional;
    bool onlyPositional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyPositional || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.showHelp = true;
            return parsed;
        }
        if (arg == "--list-params") {
            options.listParams = true;
            continue;
        }
        if (arg == "--wall-clock") {
            options.wallClock = true;
            continue;
        }
        // "--name value" or "--name=value".
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto handler = valueOptions().find(name);
        if (handler == valueOptions().end()) {
            parsed.error = "unknown option " + name;
            return parsed;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            parsed.error = name + " needs a value";
            return parsed;
        }
        parsed.error = handler->second(value, options);
        if (!parsed.error.empty())
            return parsed;
    }

    if (options.listParams) {
        if (!positional.empty())
            parsed.error = "--list-params takes no input or output";
        return parsed;
    }
    if (positional.size() != 2) {
        parsed.error = positional.size() < 2 ? "an INPUT and an OUTPUT are needed"
                                             : "too many arguments: \"" + positional[2] + "\"";
        return parsed;
    }
    options.input = positional[0];
    options.output = positional[1];
    return parsed;
}

std::string choosePluginPath(const std::string& fromOption, const char* fromEnvironment, const std::string& builtIn)
{
    if (!fromOption.empty())
        return fromOption;
    if (fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return builtIn;
}

std::string usageText(const std::string& programName)
{
    return "usage: " + programName + R"( [options] INPUT OUTPUT
       )"
        + programName + R"( --list-params [--plugin PATH]

Renders footage through the Qel Papertwine plugin, loaded and driven through plugMain as an
FFGL host drives it, on a headless OpenGL context.

INPUT   a still image (.png, .jpg, ...), a numbered image sequence such as frames/%04d.png,
        or any video file ffmpeg reads. Alpha in the input is taken as straight alpha; a clip
        without alpha is opaque.
OUTPUT  out/%04d.png or a folder (out/): a PNG sequence numbered from 0, straight alpha;
        name.mp4: H.264 video (yuv420p), the picture over black;
        name.png: one still (only when one frame is rendered).
        The output appears under its name only when the render succeeded. A folder that
        already exists is replaced only when it holds nothing but frames of the pattern.

Options
  --set NAME=VALUE     set a parameter by name or display name ("Render_Scale" or
                       "Render Scale"); options take their label (--set Scope=Person),
                       ranges a number within their range (--set Inertia=0.5). Repeatable.
  --list-params        print the parameters as a host sees them and exit
  --frames N           render at most N frames (default: to the end of the clip; a still
                       is rendered N times, once by default)
  --start SECONDS      start this far into the clip; host time starts there too
  --fps RATE           frame rate of host time; a video is resampled to it
                       (default: the clip's rate; 30 for stills and sequences)
  --bpm TEMPO          host tempo for the beat information (default 120, 4/4)
  --size WxH           scale the input to exactly this size (default: the input's size)
  --plugin PATH        the plugin binary (default: $QP_PLUGIN, else the one this build made)
  --wall-clock         leave the plugin clock on the wall clock; by default FX_DEMO_CLOCK is
                       set so that the plugin clock follows host time and runs repeat exactly

Preview key for clips without alpha (an aid of this tool, not part of the plugin)
  --key clean-plate    key the subject against a clean plate: the per-pixel median of frames
                       sampled evenly over the whole clip. A pixel's alpha is
                       smoothstep(threshold - softness/2, threshold + softness/2, distance)
                       of its RGB distance to the plate (0..1 per channel), then cleaned of
                       speckle by a small grey opening and closing.
  --plate-frames N     frames in the median (default 31)
  --key-threshold T    distance where alpha is one half (default 0.12)
  --key-softness S     width of the soft edge (default 0.08)
  --key-cleanup R      speckle clean-up radius in pixels, 0 for none (default 1)

Host time of frame i is start + i / fps; bar phase is fract(time * bpm / 240). Before each
process call the tool sends the beat information (code 38) and the time (code 20).
ffmpeg and ffprobe (Debian package ffmpeg) decode and encode; no shell is involved.
Exit status: 0 done, 1 failed, 2 invalid command line or parameter, 130 interrupted.
)";
}

}  // namespace qprender
