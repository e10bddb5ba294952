/*
 * Turns the parsed options into a full plan for one run. planRender settles the output and codec
 * first, then probes the input, and from both works out the rate, decode size, frame range and
 * written size. Later steps read what earlier ones left in the plan, so their order matters: the
 * codec check needs the output kind, and the frame range needs the media and the resample rate. A
 * helper that refuses sets the message, and planRender returns at once with the plan only partly
 * filled.
 */
#include "RenderPlan.h"

#include "ExitStatus.h"
#include "OptionRules.h"
#include "OutputSparesInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace qprender {

namespace {

// Sets the message and hands the status back, so that a check can refuse in a single return
// statement.
int refuse(int status, std::string* error, const std::string& message)
{
    *error = message;
    return status;
}

// Stills and numbered sequences have no rate of their own.
constexpr double kDefaultPictureRate = 30.0;

// The rate that spreads the clip's frames over its length. A clip whose frames are evenly
// spaced keeps the rate it states, exactly as ffmpeg wrote it.
FrameRate rateOverLength(const MediaInfo& media)
{
    const ClipTimeline& timeline = media.timeline;
    // An average needs a positive length and at least two frames; this also keeps a zero length
    // out of the division below.
    if (timeline.endTime <= 0.0 || timeline.frameCount() < 2)
        return media.rate;
    const double average = static_cast<double>(timeline.frameCount()) / timeline.endTime;
    // Within one percent the stated rate wins: 300 frames over 10.01 s average 29.97, only 0.03
    // away from a stated 30, so 30 stays. With 100 frames over 10 s and a stated 25, the result is
    // 10.
    if (media.rate.value > 0.0 && std::abs(average - media.rate.value) <= 0.01 * media.rate.value)
        return media.rate;
    return frameRateFromNumber(average);
}

// Which frames of a sequence or video are rendered: from the one on screen at --start, every
// frame once at its own time; or with --fps, a video resampled to that rate from --start on.
int planClipFrames(const RenderOptions& options, RenderPlan* plan, std::string* error)
{
    const MediaInfo& media = plan->media;
    const ClipTimeline& timeline = media.timeline;
    const std::optional<uint64_t> first = timeline.frameShownAt(options.startSeconds);
    if (!first) {
        // No frame at --start has two causes: a clip without frames is a failure of the input,
        // while a start beyond the end is a bad option, hence the two exit codes.
        if (timeline.frameCount() == 0)
            return refuse(kExitFailed, error, "ffprobe finds no frames in " + options.input);
        char length[64];
        std::snprintf(length, sizeof length, "%g s", timeline.endTime);
        return refuse(
            kExitInvalid, error, std::string("--start is at or past the end of the clip, which lasts ") + length);
    }
    uint64_t remaining = 0;
    if (!plan->decode.resampleRate.text.empty()) {
        const ClipStart start = timeline.startAtTime(options.startSeconds);
        plan->decode.seekSeconds = start.seekSeconds;
        plan->decode.dropSeconds = start.dropSeconds;
        // ffmpeg's rate conversion rounds the clip's length to the nearest frame of the new rate.
        const double seconds = timeline.endTime - options.startSeconds;
        // With 2.02 s left at 24 fps this is 48.48, so 48 frames are expected.
        remaining = static_cast<uint64_t>(std::llround(seconds * plan->rate.value));
        if (remaining == 0) {
            char text[200];
            // The suggested rate aims just above half a frame, the point where rounding gives one:
            // with 0.1 s left it is 5.01, which makes 0.501 of a frame and rounds to 1.
            std::snprintf(text, sizeof text,
                "at --fps %s the %g s of the clip from --start on make no frame; give at least --fps %.3g",
                plan->rate.text.c_str(), seconds, 0.501 / seconds);
            return refuse(kExitInvalid, error, text);
        }
        // The count above is an estimate of what the conversion yields, so the decoder gets just
        // the user's own --frames as its limit, or 0 without one.
        plan->decode.maxFrames = options.frames.value_or(0);
    } else {
        plan->clipTimes = true;
        plan->firstFrame = *first;
        if (timeline.seekByTime) {
            const ClipStart start = timeline.startAt(*first);
            plan->decode.seekSeconds = start.seekSeconds;
            plan->decode.dropSeconds = start.dropSeconds;
        } else {
            plan->decode.skipFrames = *first;
        }
        // The frame on screen at --start is counted too: of 100 frames, starting at index 40
        // leaves 60.
        remaining = timeline.frameCount() - *first;
        if (media.source.kind == InputKind::Video && !options.fps)
            plan->rate = rateOverLength(media);
    }
    plan->frames = options.frames ? std::min(*options.frames, remaining) : remaining;
    // Here the count comes from the clip's own frames and not from an estimate, so the decoder can
    // be told to stop exactly there.
    if (plan->clipTimes)
        plan->decode.maxFrames = plan->frames;
    return kExitDone;
}

// An empty result means that the output is not a video; planVideoCodec relies on this to refuse
// --codec for PNGs.
std::optional<VideoContainer> containerOf(OutputKind kind)
{
    switch (kind) {
    case OutputKind::Mp4:
        return VideoContainer::Mp4;
    case OutputKind::Mov:
        return VideoContainer::Mov;
    case OutputKind::WebM:
        return VideoContainer::WebM;
    default:
        return std::nullopt;
    }
}

// The codec --codec names, or the container's own; a codec of another container is refused.
bool planVideoCodec(const RenderOptions& options, RenderPlan* plan, std::string* error)
{
    const std::optional<VideoContainer> container = containerOf(plan->output.kind);
    const VideoCodec* asked = options.codec.empty() ? nullptr : findVideoCodec(options.codec);
    if (!container) {
        if (asked)
            *error = "--codec sets the codec of a video; the output " + options.output
                + " is PNG (end its name in .mov, .webm or .mp4)";
        // For PNGs plan->codec stays null, which planRender later reads as having no demand on the
        // picture's sides.
        return !asked;
    }
    // For example, hap belongs to .mov, so asking for it with an output named out.mp4 is refused
    // here.
    if (asked && asked->container != *container) {
        *error = "--codec " + options.codec + " writes a " + containerExtension(asked->container) + " file, not a "
            + containerExtension(*container) + "; end the output's name in " + containerExtension(asked->container);
        return false;
    }
    // Both choices point into the static table of videoCodecs(), so the plan keeps the pointer
    // without owning it.
    plan->codec = asked ? asked : &defaultVideoCodec(*container);
    return true;
}

}  // namespace

int planRender(const RenderOptions& options, const std::string& pluginPath, RenderPlan* plan, std::string* error)
{
    // The output is checked first: a refused output must not cost a read of the input.
    if (!planOutput(options.output, &plan->output, error))
        return kExitInvalid;
    if (!planVideoCodec(options, plan, error))
        return kExitInvalid;
    // The input is not probed yet, so its kind comes from classifyInput and not from plan->media.
    if (!checkOutputSparesReadFiles(
            plan->output, options.input, classifyInput(options.input), {options.presetPath, pluginPath}, error))
        return kExitInvalid;

    const FrameRate pictureRate = frameRateFromNumber(options.fps.value_or(kDefaultPictureRate));
    if (!probeMedia(options.input, pictureRate, &plan->media, error))
        return kExitFailed;
    const MediaInfo& media = plan->media;
    // This is a warning and not a refusal: with 300 frames stated and 120 readable, the run goes
    // on with 120.
    if (media.source.kind == InputKind::Video && media.statedFrameCount > media.frameCount)
        plan->warning = options.input + " says it holds " + std::to_string(media.statedFrameCount)
            + " frames, but only " + std::to_string(media.frameCount)
            + " can be read: the file seems cut short; the render has those";
    // Both messages are kept, since the probe's note may come on top of the warning about a short
    // clip.
    if (!media.note.empty())
        plan->warning = plan->warning.empty() ? media.note : plan->warning + "; " + media.note;
    // A clip without a usable rate can still be rendered when --fps is given, because that takes
    // its place just below.
    if (media.rate.value <= 0.0 && !options.fps)
        return refuse(kExitFailed, error, "ffprobe gives no frame rate for " + options.input + "; give one with --fps");
    plan->rate = options.fps ? frameRateFromNumber(*options.fps) : media.rate;

    if (!options.width && !pictureSizeFits(media.width, media.height)) {
        // Halved until it fits: a size that keeps the picture's shape.
        uint64_t width = media.width, height = media.height;
        while (!pictureSizeFits(width, height)) {
            // Both sides are halved together, and the floor of 1 keeps a thin side from reaching
            // 0: 40000x3 becomes 20000x1, then 10000x1.
            width = std::max<uint64_t>(1, width / 2);
            height = std::max<uint64_t>(1, height / 2);
        }
        return refuse(kExitInvalid, error,
            "the input is " + std::to_string(media.width) + "x" + std::to_string(media.height)
                + ", larger than ffmpeg takes (" + kSizeRangeText + "); scale it with --size, such as --size "
                + std::to_string(width) + "x" + std::to_string(height));
    }

    // The suggested width is the height divided by kMaxTallness, rounded up. With a limit of 10, a
    // height of 2005 would need 201, as 200 would still be too narrow.
    if (!options.width && !pictureShapeFits(media.width, media.height))
        return refuse(kExitInvalid, error,
            "the input is " + pictureShapeProblem(media.width, media.height) + "; give a wider --size, such as --size "
                + std::to_string((media.height + kMaxTallness - 1) / kMaxTallness) + "x"
                + std::to_string(media.height));

    DecodeRequest& decode = plan->decode;
    decode.source = media.source;
    // Must be set before planClipFrames runs, which takes a non-empty rate text as the sign to
    // resample. A sequence with --fps is not resampled: it keeps each of its frames and only plays
    // them at that rate.
    if (media.source.kind == InputKind::Video && options.fps)
        decode.resampleRate = plan->rate;
    decode.scale = options.width != 0;
    decode.width = options.width ? options.width : media.width;
    decode.height = options.height ? options.height : media.height;
    // Needs the decode size settled just above, since a scaling that changes the picture's
    // proportions also changes the shape of its pixels.
    plan->pixelAspect = scaledPixelAspect(media.pixelAspect, media.width, media.height, decode.width, decode.height);

    if (media.source.kind == InputKind::Still) {
        // A still is decoded once however many frames are rendered: --frames 100 plans 100 frames
        // from one decoded picture.
        plan->frames = options.frames.value_or(1);
        decode.maxFrames = 1;
    } else if (const int status = planClipFrames(options, plan, error); status != kExitDone) {
        return status;
    }

    // This has to wait until the frame count is known, because a clip with a single frame left
    // after --start is accepted too.
    if (plan->output.kind == OutputKind::PngStill && plan->frames != 1)
        return refuse(
            kExitInvalid, error, "a single .png takes one frame; add --frames 1, or write out/%04d.png or a folder");
    if (options.key == KeyMode::CleanPlate && media.source.kind == InputKind::Still)
        return refuse(kExitInvalid, error, "--key clean-plate needs a clip: a still is its own clean plate");

    plan->writtenWidth = decode.width;
    plan->writtenHeight = decode.height;
    // A multiple of 1 divides every size, so the block below is entered only with a codec and may
    // use plan->codec without a null check.
    const uint32_t multiple = plan->codec ? plan->codec->sideMultiple : 1;
    if (decode.width % multiple != 0 || decode.height % multiple != 0) {
        // Rounds up to the next multiple: with 4, a width of 1921 becomes 1924, while a height of
        // 1080 stays as it is.
        plan->writtenWidth = (decode.width + multiple - 1) / multiple * multiple;
        plan->writtenHeight = (decode.height + multiple - 1) / multiple * multiple;
        // "a black column on the right and a row at the bottom", "3 transparent rows at the bottom".
        std::string fill = plan->codec->holdsAlpha ? " transparent" : " black";
        std::string padding;
        const auto add = [&](uint32_t count, const char* line, const char* where) {
            if (count == 0)
                return;
            padding += (padding.empty() ? "" : " and ") + (count == 1 ? std::string("a") : std::to_string(count)) + fill
                + " " + line + (count == 1 ? "" : "s") + " " + where;
            // The colour is said once, with whichever part comes first; a side without padding
            // returns earlier and leaves it for the other. So 3 columns and 2 rows read "3
            // transparent columns on the right and 2 rows at the bottom".
            fill.clear();
        };
        add(plan->writtenWidth - decode.width, "column", "on the right");
        add(plan->writtenHeight - decode.height, "row", "at the bottom");
        // In the codec table h264 alone has a multiple of 2, which is why that value is worded as
        // a rule of .mp4. Another codec with 2 would get the same words.
        const std::string needs = multiple == 2
            ? "an .mp4 needs even sides"
            : "--codec " + std::string(plan->codec->name) + " needs sides in multiples of " + std::to_string(multiple);
        const std::string note = needs + ": the " + std::to_string(decode.width) + "x" + std::to_string(decode.height)
            + " picture is written as " + std::to_string(plan->writtenWidth) + "x" + std::to_string(plan->writtenHeight)
            + ", with " + padding + " (give --size with "
            + (multiple == 2 ? "even sides" : "sides in multiples of " + std::to_string(multiple))
            + ", or write PNGs, to avoid it)";
        plan->output.note = plan->output.note.empty() ? note : plan->output.note + "; " + note;
    }
    return kExitDone;
}

std::string describeOutput(const OutputPlan& output, uint64_t frames)
{
    // Output files are numbered from 0 whatever frame of the input came first, so 5 frames end at
    // number 4. With no frames there is no name to show, and the bare path is returned.
    if (output.kind != OutputKind::PngSequence || frames == 0)
        return output.finalPath;
    return output.finalPath + "/ (" + output.pattern.fileName(0)
        + (frames > 1 ? " to " + output.pattern.fileName(frames - 1) : "") + ")";
}

}  // namespace qprender
