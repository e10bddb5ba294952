// qp-render: real footage through the plugin binary, driven through plugMain as a host drives
// it, frame by frame on a headless GL context. See usageText() in Options.cpp for the options.
//
//   qp-render clip.avi out/ --size 384x288 --set Scope=Person --key clean-plate
#include "AtomicOutput.h"
#include "FfmpegPipe.h"
#include "HostClock.h"
#include "ImageOps.h"
#include "Interrupt.h"
#include "MediaProbe.h"
#include "Options.h"
#include "OutputSparesInput.h"
#include "ParameterSettings.h"
#include "PlateFromClip.h"
#include "PluginHost.h"
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#ifndef QP_RENDER_DEFAULT_PLUGIN
#define QP_RENDER_DEFAULT_PLUGIN "QelPapertwine.so"
#endif

namespace qprender {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitInvalid = 2;
constexpr int kExitInterrupted = 130;

// Stills and numbered sequences have no rate of their own.
constexpr double kDefaultPictureRate = 30.0;

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "qp-render: %s\n", message.c_str());
    return status;
}

// Everything about the run that is known before the plugin is loaded.
struct RenderPlan {
    MediaInfo media;
    DecodeRequest decode;
    FrameRate rate;  // host frame rate, and the output's
    bool clipTimes = false;  // host time of each frame is its own time in the clip
    uint64_t firstFrame = 0;  // the clip's frame the render starts with, when clipTimes
    uint64_t frames = 0;  // expected frame count; 0 when unknown
    OutputPlan output;
};

// The rate that spreads the clip's frames over its length. A clip whose frames are evenly
// spaced keeps the rate it states, exactly as ffmpeg wrote it.
FrameRate rateOverLength(const MediaInfo& media)
{
    const ClipTimeline& timeline = media.timeline;
    if (timeline.endTime <= 0.0 || timeline.frameCount() < 2)
        return media.rate;
    const double average = static_cast<double>(timeline.frameCount()) / timeline.endTime;
    if (media.rate.value > 0.0 && std::abs(average - media.rate.value) <= 0.01 * media.rate.value)
        return media.rate;
    return frameRateFromNumber(average);
}

// Which frames of a sequence or video are rendered: from the one on screen at --start, every
// frame once at its own time; or with --fps, a video resampled to that rate from --start on.
int planClipFrames(const RenderOptions& options, RenderPlan* plan)
{
    const MediaInfo& media = plan->media;
    const ClipTimeline& timeline = media.timeline;
    const std::optional<uint64_t> first = timeline.frameShownAt(options.startSeconds);
    if (!first) {
        if (timeline.frameCount() == 0)
            return fail(kExitFailed, "ffprobe finds no frames in " + options.input);
        char length[64];
        std::snprintf(length, sizeof length, "%g s", timeline.endTime);
        return fail(kExitInvalid, std::string("--start is at or past the end of the clip, which lasts ") + length);
    }
    uint64_t remaining = 0;
    if (!plan->decode.resampleRate.text.empty()) {
        if (options.startSeconds > 0.0)
            plan->decode.seekSeconds = timeline.seekOrigin + options.startSeconds;
        // ffmpeg's rate conversion rounds the clip's length to the nearest frame of the new rate.
        const double seconds = timeline.endTime - options.startSeconds;
        remaining = static_cast<uint64_t>(std::llround(seconds * plan->rate.value));
        if (remaining == 0) {
            char text[200];
            std::snprintf(text, sizeof text,
                "at --fps %s the %g s of the clip from --start on make no frame; give at least --fps %.3g",
                plan->rate.text.c_str(), seconds, 0.501 / seconds);
            return fail(kExitInvalid, text);
        }
        plan->decode.maxFrames = options.frames.value_or(0);
    } else {
        plan->clipTimes = true;
        plan->firstFrame = *first;
        if (timeline.seekByTime)
            plan->decode.seekSeconds = timeline.seekTimeFor(*first);
        else
            plan->decode.skipFrames = *first;
        remaining = timeline.frameCount() - *first;
        if (media.source.kind == InputKind::Video && !options.fps)
            plan->rate = rateOverLength(media);
    }
    plan->frames = options.frames ? std::min(*options.frames, remaining) : remaining;
    if (plan->clipTimes)
        plan->decode.maxFrames = plan->frames;
    return kExitDone;
}

int planRender(const RenderOptions& options, RenderPlan* plan)
{
    std::string error;
    // The output is checked first: a refused output must not cost a read of the input.
    if (!planOutput(options.output, &plan->output, &error))
        return fail(kExitInvalid, error);
    if (!checkOutputSparesInput(plan->output, options.input, classifyInput(options.input), &error))
        return fail(kExitInvalid, error);

    const FrameRate pictureRate = frameRateFromNumber(options.fps.value_or(kDefaultPictureRate));
    if (!probeMedia(options.input, pictureRate, &plan->media, &error))
        return fail(kExitFailed, error);
    const MediaInfo& media = plan->media;
    if (media.rate.value <= 0.0 && !options.fps)
        return fail(kExitFailed, "ffprobe gives no frame rate for " + options.input + "; give one with --fps");
    plan->rate = options.fps ? frameRateFromNumber(*options.fps) : media.rate;

    DecodeRequest& decode = plan->decode;
    decode.source = media.source;
    if (media.source.kind == InputKind::Video && options.fps)
        decode.resampleRate = plan->rate;
    decode.scale = options.width != 0;
    decode.width = options.width ? options.width : media.width;
    decode.height = options.height ? options.height : media.height;

    if (media.source.kind == InputKind::Still) {
        plan->frames = options.frames.value_or(1);
        decode.maxFrames = 1;
    } else if (const int status = planClipFrames(options, plan); status != kExitDone) {
        return status;
    }

    if (plan->output.kind == OutputKind::PngStill && plan->frames != 1)
        return fail(kExitInvalid, "a single .png takes one frame; add --frames 1, or write out/%04d.png or a folder");
    if (options.key == KeyMode::CleanPlate && media.source.kind == InputKind::Still)
        return fail(kExitInvalid, "--key clean-plate needs a clip: a still is its own clean plate");
    return kExitDone;
}

// Where the frames went, as the user would look for them.
std::string describeOutput(const OutputPlan& output, uint64_t frames)
{
    if (output.kind != OutputKind::PngSequence || frames == 0)
        return output.finalPath;
    return output.finalPath + "/ (" + output.pattern.fileName(0)
        + (frames > 1 ? " to " + output.pattern.fileName(frames - 1) : "") + ")";
}

EncodeKind encodeKindOf(OutputKind kind)
{
    switch (kind) {
    case OutputKind::Mp4:
        return EncodeKind::Mp4;
    case OutputKind::PngStill:
        return EncodeKind::PngStill;
    default:
        return EncodeKind::PngSequence;
    }
}

// Decodes, keys, renders through the plugin and encodes every frame into a temporary output,
// which becomes the output only when all of it succeeded.
int renderFrames(const RenderOptions& options, const RenderPlan& plan, const std::optional<RgbaImage>& plate,
    PluginHost& host, AtomicOutput& output)
{
    std::string error;
    EncodeRequest encode;
    encode.kind = encodeKindOf(plan.output.kind);
    encode.path = output.writePath();
    encode.width = plan.decode.width;
    encode.height = plan.decode.height;
    encode.rate = plan.rate;
    auto encoder = FrameEncoder::open(encode, &error);
    auto decoder = encoder ? FrameDecoder::open(plan.decode, &error) : nullptr;
    if (!decoder)
        return fail(kExitFailed, error);

    const HostClock clock(plan.rate.value, options.bpm, options.startSeconds);
    const bool still = plan.media.source.kind == InputKind::Still;
    const uint64_t limit = still || plan.clipTimes ? plan.frames : options.frames.value_or(0);
    ProgressLine progress(plan.frames, stderr);
    RgbaImage frame;
    std::vector<uint8_t> picture, rendered;
    uint64_t done = 0;
    int status = kExitDone;
    for (; limit == 0 || done < limit; ++done) {
        if (!still || done == 0) {
            const FrameDecoder::Result result = decoder->next(frame);
            if (result == FrameDecoder::Result::End)
                break;
            if (result == FrameDecoder::Result::Failed) {
                status = kExitFailed;
                error = "reading frame " + std::to_string(done) + " of the input failed";
                break;
            }
            if (plate)
                applyCleanPlateKey(frame, *plate, options.keySettings);
            premultiply(frame.pixels);
        }
        const HostFrameTime time
            = plan.clipTimes ? clock.at(plan.media.timeline.frameTimes[plan.firstFrame + done]) : clock.frame(done);
        if (!host.renderFrame(time, frame.pixels, &rendered, &error)) {
            error += " at frame " + std::to_string(done);
            status = kExitFailed;
            break;
        }
        if (encode.kind == EncodeKind::Mp4) {
            picture = premultipliedOverBlack(rendered);
        } else {
            unpremultiply(rendered);
            picture.swap(rendered);
        }
        if (!encoder->write(picture)) {
            status = kExitFailed;
            error = "the encoder stopped taking frames";
            break;
        }
        progress.update(done + 1);
        if (interruptRequested())
            break;
    }
    progress.breakLine();
    if (interruptRequested()) {
        status = kExitInterrupted;
        error = "interrupted; nothing written";
    }
    if (status == kExitDone && !decoder->finish(&error))
        status = kExitFailed;
    if (status == kExitDone && done == 0) {
        status = kExitFailed;
        error = "the input gave no frames";
    }
    if (status == kExitDone && !encoder->finish(&error))
        status = kExitFailed;
    if (status == kExitDone && !output.commit(&error))
        status = kExitFailed;
    if (status != kExitDone) {
        // The encoder stops first, so that nothing is written into the temporary once it is removed.
        encoder.reset();
        decoder.reset();
        output.abandon();
        return fail(status, error);
    }
    progress.finish(done);
    std::fprintf(stderr, "qp-render: wrote %llu frame%s (%ux%u, %s fps) to %s\n", static_cast<unsigned long long>(done),
        done == 1 ? "" : "s", encode.width, encode.height, plan.rate.text.c_str(),
        describeOutput(plan.output, done).c_str());
    return kExitDone;
}

int renderWithHost(const RenderOptions& options, const RenderPlan& plan, PluginHost& host, AtomicOutput& output)
{
    const ParameterResolution parameters = resolveParameters(host.parameters(), options.assignments);
    if (!parameters.ok())
        return fail(kExitInvalid, parameters.error);

    std::optional<RgbaImage> plate;
    std::string error;
    if (options.key == KeyMode::CleanPlate) {
        std::fprintf(stderr, "qp-render: building the clean plate from %u frames...\n", options.plateFrames);
        RgbaImage median;
        if (!cleanPlateFromClip(plan.decode, plan.media.frameCount, options.plateFrames, &median, &error))
            return fail(interruptRequested() ? kExitInterrupted : kExitFailed, error);
        plate = std::move(median);
    }
    if (!host.setParameters(parameters.values, &error))
        return fail(kExitFailed, error);
    return renderFrames(options, plan, plate, host, output);
}

int render(const RenderOptions& options, const std::string& pluginPath)
{
    RenderPlan plan;
    if (const int status = planRender(options, &plan); status != kExitDone)
        return status;
    for (const std::string& leftover : clearLeftovers(plan.output))
        std::fprintf(stderr, "qp-render: %s\n", leftover.c_str());
    if (!plan.output.note.empty())
        std::fprintf(stderr, "qp-render: %s\n", plan.output.note.c_str());
    // The temporary output is made before the plugin loads, so that a folder that cannot be
    // written to is found out at once.
    std::string error;
    auto output = AtomicOutput::begin(plan.output, &error);
    if (!output)
        return fail(kExitFailed, error);
    auto host = PluginHost::open(pluginPath, plan.decode.width, plan.decode.height, &error);
    if (!host)
        return fail(kExitFailed, error);
    const int status = renderWithHost(options, plan, *host, *output);
    host->close();
    return status;
}

int listParameters(const std::string& pluginPath)
{
    std::string error;
    // Display names come from an instance, and an instance needs a GL context.
    auto host = PluginHost::open(pluginPath, 64, 64, &error);
    if (!host)
        return fail(kExitFailed, error);
    std::printf("%s\n%s", pluginPath.c_str(), describeParameterTable(host->parameters()).c_str());
    host->close();
    return kExitDone;
}

}  // namespace
}  // namespace qprender

int main(int argc, char** argv)
{
    using namespace qprender;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (parsed.options.showHelp) {
        std::fputs(usageText("qp-render").c_str(), stdout);
        return kExitDone;
    }
    if (!parsed.ok())
        return fail(kExitInvalid, parsed.error + " (see qp-render --help)");

    installInterruptHandlers();
    // The plugin clock then follows host time, so two runs render the same frames. A value the
    // caller set is kept.
    if (parsed.options.wallClock)
        ::unsetenv("FX_DEMO_CLOCK");
    else
        ::setenv("FX_DEMO_CLOCK", "1", 0);
    const std::string pluginPath
        = choosePluginPath(parsed.options.pluginPath, std::getenv("QP_PLUGIN"), QP_RENDER_DEFAULT_PLUGIN);
    if (parsed.options.listParams)
        return listParameters(pluginPath);
    return render(parsed.options, pluginPath);
}
