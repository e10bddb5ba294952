/*
 * Turns the argument list into filled-in options or one error text, and also settles which plugin
 * binary to load and builds the help. CLI11 only splits the line into raw strings; a table of
 * handlers then checks each value and stores it in RenderOptions, and rules that span several
 * options come last. An empty string means success throughout, and the first problem found ends
 * the parse. Options may be partly filled when an error is returned, so the error has to be looked
 * at first.
 */
#include "Options.h"

#include "NumberParsing.h"
#include "OptionRules.h"
#include "VideoCodecs.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace qprender {

namespace {

// Malformed text and a value out of range both give nullopt, so the caller words one message for
// the two. Both ends of the range are allowed.
std::optional<uint64_t> countIn(const std::string& text, uint64_t low, uint64_t high)
{
    const auto value = parseWholeNumber(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// Writes *out and returns an empty text when the value lies in the range, else returns the message
// and leaves *out alone. The upper end is always allowed; lowIncluded decides about the lower one,
// so with a low of 0 the value "0" is taken when it is true and refused as not "above 0" when it
// is false.
std::string numberIn(
    const std::string& option, const std::string& value, double low, double high, bool lowIncluded, double* out)
{
    const auto parsed = parseFiniteNumber(value);
    if (!parsed || (lowIncluded ? *parsed < low : *parsed <= low) || *parsed > high) {
        char text[160];
        // snprintf cuts the message to fit the buffer, so a very long value is quoted in part.
        std::snprintf(text, sizeof text, "%s takes a number %s %g and at most %g, not \"%s\"", option.c_str(),
            lowIncluded ? "of at least" : "above", low, high, value.c_str());
        return text;
    }
    *out = *parsed;
    return {};
}

using ValueHandler = std::function<std::string(const std::string& value, RenderOptions& options)>;

// One option that takes a value and is given at most once. The name is used to register the option
// with CLI11, to count its uses and in messages, so it has to be a single spelling with its
// dashes.
struct ValueOption {
    const char* name;
    // Checks the value and stores it; returns an empty text or the complete message for the user.
    ValueHandler handle;
};

// Each value is checked here, in the order of this table, once the command line is split.
const std::vector<ValueOption>& valueOptions()
{
    // Built once and never changed, because splitCommandLine hands out pointers to its elements
    // and matches its own list to this one by index. The order decides which of several bad values
    // is reported: with "--bpm 0 --frames 0" it is --frames.
    static const std::vector<ValueOption> handlers = {
        {"--frames",
            [](const std::string& value, RenderOptions& o) -> std::string {
                uint64_t frames = 0;
                // The check fills a local first, and the option is set only when the value was
                // accepted.
                std::string error = checkFramesOption(value, &frames);
                if (error.empty())
                    o.frames = frames;
                return error;
            }},
        {"--start",
            [](const std::string& value, RenderOptions& o) {
                return numberIn("--start", value, 0.0, 1e7, true, &o.startSeconds);
            }},
        {"--fps",
            [](const std::string& value, RenderOptions& o) {
                double fps = 0.0;
                // ffmpeg takes no rate below about one frame a million seconds; this keeps well above.
                std::string error = numberIn("--fps", value, 0.0001, 1000.0, true, &fps);
                if (error.empty())
                    o.fps = fps;
                return error;
            }},
        {"--bpm", [](const std::string& value, RenderOptions& o) { return checkBpmOption(value, &o.bpm); }},
        {"--size",
            [](const std::string& value, RenderOptions& o) { return checkSizeOption(value, &o.width, &o.height); }},
        {"--preset",
            [](const std::string& value, RenderOptions& o) -> std::string {
                o.presetPath = value;
                return {};
            }},
        {"--plugin",
            [](const std::string& value, RenderOptions& o) -> std::string {
                o.pluginPath = value;
                return {};
            }},
        {"--codec",
            [](const std::string& value, RenderOptions& o) -> std::string {
                if (!findVideoCodec(value)) {
                    std::string names;
                    // The names come from the codec table itself, so a codec added there shows up
                    // in this message unaided.
                    for (const VideoCodec& codec : videoCodecs())
                        names += std::string(names.empty() ? "" : ", ") + codec.name;
                    return "--codec takes one of " + names + ", not \"" + value + "\"";
                }
                o.codec = value;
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
            [](const std::string& value, RenderOptions& o) { return checkPlateFramesOption(value, &o.plateFrames); }},
        {"--key-threshold",
            [](const std::string& value, RenderOptions& o) {
                double threshold = 0.0;
                // The lower end is excluded here, unlike for --key-softness: a threshold of 0 is
                // refused, a softness of 0 is taken.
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
                const auto radius = countIn(value, 0, 8);
                if (!radius)
                    return "--key-cleanup takes a radius from 0 to 8 pixels, not \"" + value + "\"";
                // countIn has bounded the radius to 8, so the narrowing loses nothing.
                o.keySettings.cleanupRadius = static_cast<uint32_t>(*radius);
                return {};
            }},
    };
    return handlers;
}

// Splits at the first '=', so a value may hold more of them: "A=B=C" sets A to "B=C". An empty
// name or an empty value is refused. Whether the parameter exists is not checked here.
std::string assign(const std::string& value, RenderOptions& o)
{
    const size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
        return "--set takes NAME=VALUE (for example --set \"Render Scale=50%\"), not \"" + value + "\"";
    o.assignments.push_back({value.substr(0, equals), value.substr(equals + 1)});
    return {};
}

// CLI11 splits the command line; the messages stay this tool's own.
std::string splitCommandLine(const std::vector<std::string>& args, RenderOptions& options,
    std::vector<std::pair<const ValueOption*, std::string>>* values, std::vector<std::string>* assignments,
    std::vector<std::string>* positional)
{
    CLI::App app;
    // Without this CLI11 would keep its built-in help flag, which ends the parse by an exception;
    // the -h,--help flag added below just sets showHelp.
    app.set_help_flag();  // usageText() is the help
    // Unknown options are collected in remaining() instead of raising CLI11's own error, and are
    // reported further down.
    app.allow_extras();
    // Options copy these defaults when they are added, so this has to come before the add calls.
    // TakeLast lets a repeated option through the parse, which would otherwise throw; the count
    // check below then refuses it with a clearer message.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-h,--help", options.showHelp);
    app.add_flag("--list-params", options.listParams);
    app.add_flag("--wall-clock", options.wallClock);
    // An option bound to a vector takes as many arguments as follow it. Limited to one per use,
    // "--set A=1 in.png out.png" leaves the two paths to the positionals; TakeAll still gathers
    // the values of every --set.
    app.add_option("--set", *assignments)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // Sized in full before the loop, since CLI11 keeps a reference to each element and a
    // reallocation would leave it dangling. The optional tells an option that was not given from
    // one given an empty value.
    std::vector<std::optional<std::string>> given(valueOptions().size());
    for (size_t i = 0; i < valueOptions().size(); ++i)
        app.add_option(valueOptions()[i].name, given[i]);
    app.add_option("paths", *positional)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

    // CLI11's vector overload takes the arguments last first. The program's name must not be among
    // them, or it would count as a path.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& error) {
        // CLI11 puts the option's name before a colon, and only the name is kept: "--fps needs a
        // value". This handler has to stand before the one for ParseError, its base class.
        const std::string message = error.what();
        return message.substr(0, message.find(':')) + " needs a value";
    } catch (const CLI::ParseError& error) {
        return error.what();
    }
    // Help wins over unknown and repeated options, but not over a parse error such as a missing
    // value, which has already returned.
    if (options.showHelp)
        return {};
    // The "--" that ends the options can be left among the extras and is no mistake. Of
    // "--colour=3" only "--colour" is named.
    for (const std::string& extra : app.remaining())
        if (extra != "--")
            return "unknown option " + extra.substr(0, extra.find('='));
    // A second value would silently replace the first (a second --preset would drop the first
    // preset's values): each is given once; --set is the repeatable one.
    for (const ValueOption& option : valueOptions())
        if (app.count(option.name) > 1)
            return std::string(option.name) + " is given " + std::to_string(app.count(option.name))
                + " times; give it once (--set adds values after a preset)";
    // Values leave in table order, not in the order typed.
    for (size_t i = 0; i < given.size(); ++i)
        if (given[i])
            values->push_back({&valueOptions()[i], *given[i]});
    return {};
}

}  // namespace

// The steps depend on their order: the split comes first, then --set and the table's values are
// checked, then the rules between options, and the paths last. A bad value is therefore reported
// even with --list-params, while --help returns before any value is checked.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args)
{
    ParsedCommandLine parsed;
    RenderOptions& options = parsed.options;
    std::vector<std::pair<const ValueOption*, std::string>> values;
    std::vector<std::string> assignments, positional;
    parsed.error = splitCommandLine(args, options, &values, &assignments, &positional);
    if (!parsed.error.empty() || options.showHelp)
        return parsed;
    for (const std::string& assignment : assignments)
        if (parsed.error = assign(assignment, options); !parsed.error.empty())
            return parsed;
    for (const auto& [option, value] : values)
        if (parsed.error = option->handle(value, options); !parsed.error.empty())
            return parsed;

    // Runs after all handlers, so options.key is final wherever --key stood on the line. Only
    // values the user gave are in the list, so defaults do not trip it.
    if (options.key != KeyMode::CleanPlate) {
        // Settings of a key that is not on would do nothing.
        for (const auto& [option, value] : values) {
            const std::string name = option->name;
            // The trailing dash in the prefix keeps --key itself out, so "--key none" alone is
            // accepted.
            if (name == "--plate-frames" || name.compare(0, 6, "--key-") == 0) {
                parsed.error = name + " sets the clean-plate key; add --key clean-plate";
                return parsed;
            }
        }
    }
    if (options.listParams) {
        if (!positional.empty())
            parsed.error = "--list-params takes no input or output";
        return parsed;
    }
    // Exactly two paths are needed; of "a b c" the third is named as the one too many.
    if (positional.size() != 2) {
        parsed.error = positional.size() < 2 ? "an INPUT and an OUTPUT are needed"
                                             : "too many arguments: \"" + positional[2] + "\"";
        return parsed;
    }
    options.input = positional[0];
    options.output = positional[1];
    return parsed;
}

// The option wins over the environment, and that over the built-in path. An unset (null) or empty
// environment value counts as not given.
std::string choosePluginPath(const std::string& fromOption, const char* fromEnvironment, const std::string& builtIn)
{
    std::string chosen = builtIn;
    if (!fromOption.empty())
        chosen = fromOption;
    else if (fromEnvironment && *fromEnvironment)
        chosen = fromEnvironment;
    // The loader looks a name without '/' up on the library path; a file of that name here is meant.
    std::error_code failure;
    // Applies to whichever source won: "my.so" becomes "./my.so" when that file exists here, and
    // otherwise stays bare for the library search. The error_code form makes a failed lookup count
    // as no file instead of throwing.
    if (chosen.find('/') == std::string::npos && std::filesystem::is_regular_file(chosen, failure))
        chosen = "./" + chosen;
    return chosen;
}

// The codec list comes from describeVideoCodecs(), which has to end its last line itself, as the
// text after it starts with indentation. Ranges and defaults are written out by hand, so a change
// to a limit in the table above or in OptionRules needs the same change here. Spaces and line
// breaks in the raw strings are printed as they stand.
std::string usageText(const std::string& programName)
{
    return "usage: " + programName + R"( [options] INPUT OUTPUT
       )"
        + programName + R"( --list-params [--plugin PATH]

Renders footage through the Qel Papertwine plugin, loaded and driven through plugMain as an
FFGL host drives it, on a headless OpenGL context.

INPUT   a still image (.png, .jpg, ...), a numbered image sequence such as frames/%04d.png
        (numbered from any first number, without gaps), or any video file ffmpeg reads.
        Alpha in the input is taken as straight alpha; a clip without alpha is opaque.
        Audio in the input is dropped: the output has no sound.
OUTPUT  out/%04d.png or a folder (out/): a PNG sequence numbered from 0, straight alpha;
        name.mp4: H.264 video (yuv420p), the picture over black; an odd width or
        height gets a black column or row to make it even (the tool says so);
        name.mov: ProRes 4444 with alpha, or another codec of --codec;
        name.webm: VP9 with alpha;
        name.png: one still (only when one frame is rendered).
        A name without extension is a folder too (the tool says so); an existing folder
        named like a file (x.mp4) is refused unless given as x.mp4/. The output appears
        under its name only when the render succeeded. A folder that already exists is
        replaced only when it holds nothing but frames of the pattern; never the current
        folder, and never the input or the folder that holds it. An output that is a
        symbolic link replaces what the link points to.

Options
  --set NAME=VALUE     set a parameter by name or display name ("Render_Scale" or
                       "Render Scale"); options take their label (--set Scope=Person),
                       ranges a number within their range (--set Inertia=0.5). Repeatable.
  --preset FILE        set the parameters saved in a JSON preset (qp-preview writes them:
                       {"plugin": "QP11", "parameters": {"Scope": "Person", ...}}); the
                       parameters it does not name are set to their defaults; --set
                       assignments come after it. Every problem of the file is named.
                       Options other than --set are given once each.
  --list-params        print the parameters as a host sees them and exit
  --frames N           render at most N frames, 1 to 10000000 (default: every frame from
                       --start to the end of the clip, each once; a still is rendered N
                       times, once by default)
  --start SECONDS      start with the frame on screen this far into the clip, 0 to 1e7
  --fps RATE           frame rate of host time, 0.0001 to 1000; a video is resampled to
                       it, repeating or dropping frames (default: each frame of the clip at
                       its own time; 30 for stills and sequences)
  --bpm TEMPO          host tempo for the beat information, 1 to 1000 (default 120, 4/4)
  --codec NAME         a video output's codec, one that its extension takes (the first of
                       each extension is its default):
)" + describeVideoCodecs()
        + R"(                       A codec with alpha writes it straight, as the PNGs have it; one
                       without writes the picture over black, and says so when the effect's
                       picture has transparency. HAP pads its sides to multiples of 4.
  --size WxH           scale the input to exactly this size, each side 1 to 16384, at most
                       16384x8192 pixels in all and at most 34 times as tall as wide (the
                       plugin's analysis fields are 480 pixels wide and keep the shape; wide
                       shapes have no such limit) (default: the input's size)
  --plugin PATH        the plugin binary (default: $QP_PLUGIN, else QelPapertwine.so beside
                       this tool or one folder up, else the one the tool's build made; the
                       tool says which when it is not the one beside it); a bare file
                       name is a file in the current folder when there is one
  --wall-clock         leave the plugin clock on the wall clock; by default FX_DEMO_CLOCK is
                       set so that the plugin clock follows host time and runs repeat exactly

Preview key for clips without alpha (an aid of this tool, not part of the plugin)
  --key clean-plate    key the subject against a clean plate: the per-pixel median of frames
                       sampled evenly over all the clip's frames. A pixel's alpha is
                       smoothstep(threshold - softness/2, threshold + softness/2, distance)
                       of its RGB distance to the plate (0..1 per channel), then cleaned of
                       speckle by a small grey opening and closing.
  --plate-frames N     frames in the median, 3 to 1000 (default 31)
  --key-threshold T    distance where alpha is one half, above 0 and at most 1.7 (default 0.12)
  --key-softness S     width of the soft edge, 0 to 1 (default 0.08)
  --key-cleanup R      speckle clean-up radius in pixels, 0 to 8, 0 for none (default 1)
  These four need --key clean-plate.

Host time of a clip's frame is its own time in the clip, read from its timestamp, so clips
with uneven frame spacing keep their timing; with --fps, and for a still, frame i is at
start + i / fps. An .mp4 spaces the frames evenly over the clip's length. Bar phase is
fract(time * bpm / 240). Before each process call the tool sends the beat information
(code 38) and the time (code 20).
Ctrl-C, SIGTERM and a hang-up (SIGHUP) stop the render and remove its temporary output, up
to the moment the finished output is renamed into place (exit 130, nothing written); a
temporary that a killed render left beside the output is removed by the next render to it.
ffmpeg and ffprobe (Debian package ffmpeg) decode and encode; no shell is involved.
Exit status: 0 done, 1 failed, 2 invalid command line or parameter, 130 interrupted.
)";
}

}  // namespace qprender
