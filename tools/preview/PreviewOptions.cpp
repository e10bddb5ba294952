/*
 * Turns the command line into filled options, a help text or one error message. CLI11 first
 * collects the raw words, keeping sizes and numbers as text; those are then checked and converted,
 * and last come the rules that span several options. The order matters, because some of the last
 * rules read values set by the earlier steps. The steps before them return at the first problem,
 * so a caller has to look at helpShown and error before using the options.
 */
#include "PreviewOptions.h"

#include "FileNames.h"
#include "NumberParsing.h"
#include "OptionRules.h"

#include <CLI/CLI.hpp>

namespace qppreview {

namespace {

// Returns the message to show, or an empty string when there is no problem. An empty text counts
// as not given and leaves *width and *height as they were, so the values already in the options
// stand; a refused text leaves them alone too.
std::string checkSize(const std::string& option, const std::string& text, uint32_t* width, uint32_t* height)
{
    if (text.empty())
        return {};
    const auto size = qprender::parsePictureSize(text, 16, 8192);
    if (!size)
        return option + " takes WIDTHxHEIGHT, each 16 to 8192 (for example 640x360), not \"" + text + "\"";
    *width = size->width;
    *height = size->height;
    return {};
}

}  // namespace

ParsedPreviewOptions parsePreviewOptions(const std::vector<std::string>& args)
{
    ParsedPreviewOptions parsed;
    PreviewOptions& o = parsed.options;
    CLI::App app{"qp-preview: plays footage or a camera through the plugin, loaded through plugMain like any "
                 "host, with its parameters as controls.\n\nKeys: Space play/pause, Right step, Home restart, "
                 "L loop, K clean-plate key, F12 screenshot, Ctrl+S save preset, Ctrl+O load preset, Ctrl+Q quit.\n"
                 "Audio in the input is not played: the tools read the picture only.",
        "qp-preview"};
    // These receive the raw text of options bound to them by reference below, so they have to live
    // until parse() has run. key starts as none, which leaves keyOn false.
    std::string size, cameraSize, windowSize, key = "none";
    bool noLoop = false, noPassTimes = false;
    app.add_option("input", o.input, "a video, a still, or a numbered PNG sequence (frames/%04d.png), looped");
    app.add_option("--camera", o.camera, "a V4L2 camera instead of a file (/dev/video0), read through ffmpeg");
    app.add_option("--camera-size", cameraSize, "the size asked of the camera, each side 16 to 8192 (default 640x480)");
    app.add_option("--size", size,
        std::string("scale a file source to WIDTHxHEIGHT, ") + qprender::kSizeRangeText + " (default: its own size)");
    app.add_option("--plugin", o.pluginPath,
        "the plugin binary (default: $QP_PLUGIN, else QelPapertwine.so beside this tool or one folder up, else the "
        "one the tool's build made; the tool says which when it is not the one beside it); a bare file name is a "
        "file in the current folder when there is one");
    app.add_option("--preset", o.presetPath, "apply a JSON preset at start (the one Save writes)");
    // Another word is refused during parse() and comes back through the ParseError branch.
    app.add_option("--key", key, "clean-plate: key the subject against the clip's median frame; none (default)")
        ->check(CLI::IsMember({"none", "clean-plate"}));
    std::string plateFrames, bpm, frames;
    app.add_option("--plate-frames", plateFrames,
        std::string("frames in the clean plate's median, ") + qprender::kPlateFramesRangeText + " (default 31)");
    app.add_option("--bpm", bpm,
        std::string("host tempo for the beat information, ") + qprender::kBpmRangeText + " (default 120)");
    app.add_flag("--paused", o.paused, "start paused on the first frame");
    app.add_flag("--no-loop", noLoop, "stop at the end of the clip instead of looping");
    app.add_flag("--no-pass-times", noPassTimes,
        "do not switch on the plugin's pass timing report (it makes the CPU wait for the GPU each frame)");
    app.add_flag("--wall-clock", o.wallClock, "leave the plugin clock on the wall clock (default: host time)");
    app.add_option("--frames", frames,
        std::string("play this many frames, ") + qprender::kFramesRangeText
            + ", as fast as they come, write the screenshots, exit");
    app.add_option("--screenshot", o.screenshotPath,
        "where F12 writes the plugin's output (a .png, straight alpha; never the input, preset or plugin, and "
        "written through a temporary file and a rename); with --frames, written at the end");
    app.add_option("--window-screenshot", o.windowScreenshotPath, "with --frames: the whole window as PNG at the end");
    app.add_flag("--measure", o.measure,
        "wait for the plugin's GPU work after each call, so that the frame time splits into plugin and preview");
    app.add_option("--window", windowSize,
        "window size WIDTHxHEIGHT, each side 16 to 8192 (default: fits the source and the controls)");
    try {
        // CLI11's vector overload takes the arguments last first, hence the reverse iterators;
        // args must not hold the program name, which would be read as the input.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so it has to be caught first or a request for help
        // would come back as an error.
        parsed.helpShown = true;
        parsed.help = app.help();
        return parsed;
    } catch (const CLI::ParseError& error) {
        parsed.error = error.what();
        return parsed;
    }
    o.keyOn = key == "clean-plate";
    o.loop = !noLoop;
    o.passTimes = !noPassTimes;
    uint64_t frameCount = 0;
    // count() tells an option that was given from one left out, so an absent one keeps its default
    // and its empty text is not reported as wrong. The checks run before the loop reads their
    // results; with several wrong, the first in this order is the one reported.
    const std::string checked[] = {
        app.count("--frames") ? qprender::checkFramesOption(frames, &frameCount) : std::string(),
        app.count("--bpm") ? qprender::checkBpmOption(bpm, &o.bpm) : std::string(),
        app.count("--plate-frames") ? qprender::checkPlateFramesOption(plateFrames, &o.plateFrames) : std::string(),
        app.count("--size") ? qprender::checkSizeOption(size, &o.width, &o.height) : std::string(),
    };
    for (const std::string& problem : checked) {
        if (!problem.empty()) {
            parsed.error = problem;
            return parsed;
        }
    }
    // Set only when given: the rules below read an unset frames as a live window, not a scripted
    // run.
    if (app.count("--frames"))
        o.frames = frameCount;
    for (const std::string& problem : {checkSize("--camera-size", cameraSize, &o.cameraWidth, &o.cameraHeight),
             checkSize("--window", windowSize, &o.windowWidth, &o.windowHeight)}) {
        if (!problem.empty()) {
            parsed.error = problem;
            return parsed;
        }
    }
    // Exactly one of the two must be given: the comparison is true both when neither is (true ==
    // true) and when both are (false == false). The chain stops at its first match, so a single
    // message results.
    if (o.input.empty() == o.camera.empty())
        parsed.error = o.input.empty() ? "give an INPUT file or --camera /dev/videoN"
                                       : "give an INPUT file or --camera, not both";
    else if (!o.camera.empty() && !size.empty())
        parsed.error = "--size is for files; a camera takes --camera-size";
    else if (o.camera.empty() && !cameraSize.empty())
        parsed.error = "--camera-size is for a camera (--camera /dev/videoN); a file takes --size";
    else if (!o.screenshotPath.empty() && qprender::namesTheSameFile(o.screenshotPath, o.windowScreenshotPath))
        parsed.error = "--screenshot and --window-screenshot name the same file, " + o.windowScreenshotPath
            + ", and the second would replace the first; give each its own name";
    else if (!o.windowScreenshotPath.empty() && !o.frames)
        parsed.error = "--window-screenshot needs --frames N";
    // A live window turns the key on with K; a scripted run has no keys to press.
    else if (app.count("--plate-frames") && !o.keyOn && o.frames)
        parsed.error = "--plate-frames sets the clean-plate key; add --key clean-plate";
    return parsed;
}

}  // namespace qppreview
