// qp-render: real footage through the plugin binary, driven through plugMain as a host drives
// it, frame by frame on a headless GL context. See usageText() in Options.cpp for the options.
//
//   qp-render clip.avi out/ --size 384x288 --set Scope=Person --key clean-plate
#include "AtomicOutput.h"
#include "ExitStatus.h"
#include "FfmpegPipe.h"
#include "FramePattern.h"
#include "HostClock.h"
#include "ImageOps.h"
#include "Interrupt.h"
#include "Options.h"
#include "ParameterPreset.h"
#include "ParameterSettings.h"
#include "PlateFromClip.h"
#include "PluginHost.h"
#include "PluginLocation.h"
#include "Progress.h"
#include "RenderPlan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#ifndef QP_RENDER_DEFAULT_PLUGIN
// Used only when the build has not defined the macro already, so a build can name another plugin
// without touching this line.
#define QP_RENDER_DEFAULT_PLUGIN "QelPapertwine.so"
#endif

namespace qprender {
namespace {

// Hands its status back unchanged, so a caller can report and leave in one statement: `return
// fail(kExitFailed, error);`.
int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "qp-render: %s\n", message.c_str());
    return status;
}

// The three containers share one kind because the codec in the request tells them apart. Whatever
// is not listed falls to the PNG sequence, so a new video kind has to be added to the cases here.
EncodeKind encodeKindOf(OutputKind kind)
{
    switch (kind) {
    case OutputKind::Mp4:
    case OutputKind::Mov:
    case OutputKind::WebM:
        return EncodeKind::Video;
    case OutputKind::PngStill:
        return EncodeKind::PngStill;
    default:
        return EncodeKind::PngSequence;
    }
}

// The file of the sequence's frame `index` of the run.
std::string sequenceFrameName(const RenderPlan& plan, uint64_t index)
{
    const std::filesystem::path input(plan.media.source.path);
    const auto pattern = parseFramePattern(input.filename().string());
    if (!pattern)
        return "frame " + std::to_string(index);
    // The file number is the sequence's first number, plus the frames skipped at the start, plus
    // the index in the run: a sequence starting at 100 with firstFrame 10 gives 115 for index 5.
    return (input.parent_path() / pattern->fileName(plan.media.source.sequenceStart + plan.firstFrame + index))
        .string();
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
    encode.pixelAspect = plan.pixelAspect;
    encode.codec = plan.codec;
    // A codec without alpha writes the picture over black: said once the picture had transparency.
    const bool overBlack = encode.kind == EncodeKind::Video && !plan.codec->holdsAlpha;
    bool transparencyLost = false;
    auto encoder = FrameEncoder::open(encode, &error);
    // Opened only once the encoder is, so the null check below covers both and `error` still holds
    // the message of the one that failed.
    auto decoder = encoder ? FrameDecoder::open(plan.decode, &error) : nullptr;
    if (!decoder)
        return fail(kExitFailed, error);

    const HostClock clock(plan.rate.value, options.bpm, options.startSeconds);
    const bool still = plan.media.source.kind == InputKind::Still;
    // Zero means no limit: the loop then runs until the decoder reports the end. A still, or a
    // clip with known frame times, stops at the planned count; other input stops at the frame
    // count from the options, if one was given.
    const uint64_t limit = still || plan.clipTimes ? plan.frames : options.frames.value_or(0);
    ProgressLine progress(plan.frames, stderr);
    RgbaImage frame;
    // Kept outside the loop so that the buffers can be reused from frame to frame.
    std::vector<uint8_t> picture, rendered;
    // Both the number of frames finished and the index of the one in work, which is why messages
    // inside the loop can name the frame with it.
    uint64_t done = 0;
    int status = kExitDone;
    for (; limit == 0 || done < limit; ++done) {
        // A still is decoded once and `frame` is rendered again for each output frame. Keying and
        // premultiplying change it in place, so they must stay inside this block: premultiplied
        // twice, a value of 200 at half alpha would drop to 100 and then to 50.
        if (!still || done == 0) {
            const FrameDecoder::Result result = decoder->next(frame);
            if (result == FrameDecoder::Result::End)
                break;
            if (result == FrameDecoder::Result::Failed) {
                status = kExitFailed;
                error = "reading frame " + std::to_string(done) + " of the input failed";
                break;
            }
            // The key runs on the colours as decoded, before premultiplying scales them by alpha.
            if (plate)
                applyCleanPlateKey(frame, *plate, options.keySettings);
            premultiply(frame.pixels);
        }
        // The timeline is indexed from the start of the whole clip, hence firstFrame is added; the
        // clock's own frame count starts at zero with the run.
        const HostFrameTime time
            = plan.clipTimes ? clock.at(plan.media.timeline.frameTimes[plan.firstFrame + done]) : clock.frame(done);
        if (!host.renderFrame(time, frame.pixels, &rendered, &error)) {
            error += " at frame " + std::to_string(done);
            status = kExitFailed;
            break;
        }
        if (overBlack) {
            // Stays true once set, and the short circuit then spares the opacity scan of the later
            // frames.
            transparencyLost = transparencyLost || !isOpaque(rendered);
            picture = premultipliedOverBlack(rendered);
        } else {
            // The plugin's picture is premultiplied, while a codec with alpha and the PNGs take
            // straight alpha. The swap passes the buffer on without copying the pixels.
            unpremultiply(rendered);
            picture.swap(rendered);
        }
        if (!encoder->write(picture)) {
            status = kExitFailed;
            // It ended early: what it said is the cause ("No space left on device").
            std::string why;
            encoder->finish(&why);
            error = "the encoder stopped taking frames" + (why.empty() ? std::string() : ": " + why);
            break;
        }
        progress.update(done + 1);
        // Leaving here skips the increment, so `done` is one short of the frames written. It does
        // not matter, as an interrupted run is discarded below.
        if (interruptRequested())
            break;
    }
    progress.breakLine();
    std::string decodeError;
    // The decoder is asked how it ended only after a run that neither failed nor was interrupted.
    // Otherwise `decoded` is simply true, and the earlier cause is not replaced by a complaint
    // about a decoder that was cut short.
    const bool decoded = status != kExitDone || interruptRequested() || decoder->finish(&decodeError);
    if (status == kExitDone && done == 0) {
        status = kExitFailed;
        error = decoded ? "the input gave no frames" : decodeError;
    }
    // Only a clip with known times has a count to hold the input to. With 97 of 100 frames, `done`
    // is 97, which is also the index of the first missing frame. A sequence fails on this; any
    // other input gets a warning and keeps what it gave, unless the decoder's own failure is found
    // below.
    if (status == kExitDone && plan.clipTimes && done < plan.frames && !interruptRequested()) {
        const std::string given
            = "the input gave " + std::to_string(done) + " of the " + std::to_string(plan.frames) + " frames it has";
        const std::string said = decoder->lastMessage().empty() ? "" : " (ffmpeg: " + decoder->lastMessage() + ")";
        if (plan.media.source.kind == InputKind::Sequence) {
            // A frame skipped would shift every later frame onto an earlier time.
            status = kExitFailed;
            error = given + ": " + sequenceFrameName(plan, done) + " or one before it cannot be read" + said;
        } else {
            std::fprintf(stderr, "qp-render: warning: %s: the clip ends early%s\n", given.c_str(), said.c_str());
        }
    }
    if (status == kExitDone && !decoded) {
        status = kExitFailed;
        error = decodeError;
    }
    // The encoder has to finish before the commit, so that the output is complete when it gets its
    // final name.
    if (status == kExitDone && !interruptRequested() && !encoder->finish(&error))
        status = kExitFailed;
    // Until the rename an interrupt still leaves nothing behind, even while the encoder finishes.
    if (interruptRequested()) {
        // Replaces any failure set above, so an interrupted run reports the interrupt and not its
        // side effects.
        status = kExitInterrupted;
        error = "interrupted; nothing written";
    }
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
    if (transparencyLost)
        std::fprintf(stderr,
            "qp-render: warning: the effect's picture has transparency, which --codec %s cannot hold: it is written "
            "over black (prores-4444, hap-alpha or qtrle in a .mov, or a .webm, keep it)\n",
            plan.codec->name);
    // Scaling the pixel shape from the written size to 1x1 gives the shape of the whole picture:
    // 720x576 with 16:15 pixels is shown as 4:3.
    const PixelAspect shown = scaledPixelAspect(plan.pixelAspect, plan.writtenWidth, plan.writtenHeight, 1, 1);
    const std::string shape = plan.pixelAspect.square()
        ? ""
        : ", pixel shape " + plan.pixelAspect.text() + ", shown " + shown.text();
    // The casts match %llu, since uint64_t is plain unsigned long on some platforms.
    std::fprintf(stderr, "qp-render: wrote %llu frame%s (%ux%u%s, %s fps) to %s\n",
        static_cast<unsigned long long>(done), done == 1 ? "" : "s", plan.writtenWidth, plan.writtenHeight,
        shape.c_str(), plan.rate.text.c_str(), describeOutput(plan.output, done).c_str());
    return kExitDone;
}

// Settles the parameters first, so that a bad preset or assignment is reported before the clean
// plate is built from the clip, and hands them to the plugin before the first frame.
int renderWithHost(const RenderOptions& options, const RenderPlan& plan, PluginHost& host, AtomicOutput& output)
{
    std::vector<ResolvedParameter> values;
    if (!options.presetPath.empty()) {
        const PresetReading preset = readPresetFile(options.presetPath, host.parameters(), host.pluginId());
        if (!preset.ok()) {
            for (const std::string& problem : preset.problems)
                std::fprintf(stderr, "qp-render: %s\n", problem.c_str());
            return fail(kExitInvalid, "the preset is refused; nothing was rendered");
        }
        // Without a preset the list starts empty and holds just the assignments.
        values = presetOverDefaults(host.parameters(), preset.values);
    }
    const ParameterResolution parameters = resolveParameters(host.parameters(), options.assignments);
    if (!parameters.ok())
        return fail(kExitInvalid, parameters.error);
    // The assignments go after the preset's values, so a parameter named in both is listed twice
    // with the assignment last. Keep this order.
    values.insert(values.end(), parameters.values.begin(), parameters.values.end());

    std::optional<RgbaImage> plate;
    std::string error;
    if (options.key == KeyMode::CleanPlate) {
        // Only for the message: asking for 50 frames of a 30-frame clip says 30. The plate builder
        // gets both numbers as they are.
        const uint64_t samples = std::min<uint64_t>(options.plateFrames, plan.media.frameCount);
        std::fprintf(stderr, "qp-render: building the clean plate from %llu of the clip's %llu frames...\n",
            static_cast<unsigned long long>(samples), static_cast<unsigned long long>(plan.media.frameCount));
        RgbaImage median;
        // An interrupt can also end this step, and must then give its own exit status rather than
        // a plain failure.
        if (!cleanPlateFromClip(plan.decode, plan.media.frameCount, options.plateFrames, &median, &error))
            return fail(interruptRequested() ? kExitInterrupted : kExitFailed, error);
        plate = std::move(median);
    }
    if (!host.setParameters(values, &error))
        return fail(kExitFailed, error);
    return renderFrames(options, plan, plate, host, output);
}

int render(const RenderOptions& options, const std::string& pluginPath)
{
    RenderPlan plan;
    std::string planError;
    if (const int status = planRender(options, pluginPath, &plan, &planError); status != kExitDone)
        return fail(status, planError);
    for (const std::string& leftover : clearLeftovers(plan.output))
        std::fprintf(stderr, "qp-render: %s\n", leftover.c_str());
    if (!plan.output.note.empty())
        std::fprintf(stderr, "qp-render: %s\n", plan.output.note.c_str());
    if (!plan.warning.empty())
        std::fprintf(stderr, "qp-render: warning: %s\n", plan.warning.c_str());
    // The temporary output is made before the plugin loads, so that a folder that cannot be
    // written to is found out at once.
    std::string error;
    auto output = AtomicOutput::begin(plan.output, &error);
    if (!output)
        return fail(kExitFailed, error);
    // Opened at the size the frames are decoded to, which is also the size the encoder is given.
    auto host = PluginHost::open(pluginPath, plan.decode.width, plan.decode.height, &error);
    if (!host)
        return fail(kExitFailed, error);
    // The status is held so that the host is closed on success and failure alike.
    const int status = renderWithHost(options, plan, *host, *output);
    host->close();
    return status;
}

int listParameters(const std::string& pluginPath)
{
    // Nothing is rendered here, so the 64x64 size only serves to open the host.
    std::string error;
    // Display names come from an instance, and an instance needs a GL context.
    auto host = PluginHost::open(pluginPath, 64, 64, &error);
    if (!host)
        return fail(kExitFailed, error);
    // The list goes to stdout, unlike the messages, so it can be piped on its own.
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
    // Tested before the parse errors, so a request for help is answered even when another argument
    // is wrong.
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
    const DefaultPlugin builtIn = findDefaultPlugin(runningProgramFolder(), QP_RENDER_DEFAULT_PLUGIN);
    const char* fromEnvironment = std::getenv("QP_PLUGIN");
    const std::string pluginPath = choosePluginPath(parsed.options.pluginPath, fromEnvironment, builtIn.path);
    // The note concerns the default plugin, so it is printed only when neither the option nor the
    // environment names one. An empty QP_PLUGIN counts as unset here.
    if (parsed.options.pluginPath.empty() && !(fromEnvironment && *fromEnvironment) && !builtIn.note.empty())
        std::fprintf(stderr, "qp-render: %s\n", builtIn.note.c_str());
    if (parsed.options.listParams)
        return listParameters(pluginPath);
    return render(parsed.options, pluginPath);
}
