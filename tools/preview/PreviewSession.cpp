/*
 * Runs one preview from start to exit: it sets up the source, window, plugin, transport and clean
 * plate, repeats a window frame until told to stop, then takes it all down in a fixed order. A
 * source picture goes from playback_ into current_, is keyed and premultiplied into prepared_, is
 * uploaded, and comes back as the plugin's output texture, drawn behind the controls.
 * needsProcess_ links the steps: a new picture, a key toggle, a preset or a moved control sets it,
 * and frame() clears it by calling the plugin. With --frames, a failure becomes the exit status; a
 * live window reports it and mostly carries on.
 */
#include "PreviewSession.h"

#include "CameraSource.h"
#include "ClipSource.h"
#include "OutputView.h"
#include "ParameterPreset.h"
#include "PngFile.h"
#include "Screenshot.h"
#include "StderrCapture.h"

#include <GL/glew.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace qppreview {

namespace {

using Clock = std::chrono::steady_clock;

// Counted twice: start() adds it to the scaled picture's width, and drawControls() takes it off
// the window's width again.
constexpr int kPanelWidth = 440;
// The size given to the plugin, and used to fit the window, when no source opened.
constexpr uint32_t kNoSourceWidth = 640, kNoSourceHeight = 360;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

PreviewSession::PreviewSession(const PreviewOptions& options, std::string pluginPath, StderrCapture* capture)
    : options_(options), pluginPath_(std::move(pluginPath)), capture_(capture)
{
}

PreviewSession::~PreviewSession() = default;

// Splits at newlines so that standard error gets the prefix on each line: "a\nb" prints two
// prefixed lines. A message that ends in a newline prints one more line holding only the prefix,
// so callers leave the last newline off.
void PreviewSession::report(const std::string& message)
{
    size_t start = 0;
    while (start <= message.size()) {
        const size_t end = message.find('\n', start);
        std::fprintf(stderr, "qp-preview: %s\n", message.substr(start, end - start).c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    messages_.add(message);
}

// A camera wins when both a camera and an input are given. On failure source_ and clip_ are both
// null, and the caller decides whether the run can go on.
void PreviewSession::openSource()
{
    std::string error;
    if (!options_.camera.empty()) {
        source_ = CameraSource::open(options_.camera, options_.cameraWidth, options_.cameraHeight, &error);
    } else {
        auto clip = ClipSource::open(options_.input, options_.width, options_.height, &error);
        // Taken before the move, which empties clip. clip_ only borrows: source_ owns the object,
        // and a null clip_ beside a valid source_ means a camera.
        clip_ = clip.get();
        source_ = std::move(clip);
        if (clip_ && !clip_->note().empty())
            report(clip_->note());
    }
    if (!source_)
        report(error);
}

qprender::ProtectedFiles PreviewSession::protectedFiles() const
{
    qprender::ProtectedFiles files;
    files.input = options_.input;
    files.inputKind = qprender::classifyInput(options_.input);
    files.read = {options_.presetPath, pluginPath_};
    return files;
}

// Goes through both names even after the first is refused, so that one start reports both
// problems. Nothing is kept from the plans: the names are planned again when the pictures are
// written.
bool PreviewSession::checkScreenshotNames()
{
    // Before the first frame: a name that cannot take the picture is said at once, not after the run.
    bool ok = true;
    for (const std::string* name : {&options_.screenshotPath, &options_.windowScreenshotPath}) {
        qprender::OutputPlan plan;
        std::string error;
        if (!name->empty() && !qprender::planPngPicture(*name, protectedFiles(), &plan, &error)) {
            report(error);
            ok = false;
        }
    }
    return ok;
}

// The order matters: the source gives the size for the window and the plugin, and the window's
// OpenGL context must exist before the plugin opens in it. A live run survives a missing source,
// plugin or preset, but no run survives a missing window.
int PreviewSession::start()
{
    // The check stands first in the condition so that a live run also gets its messages; only a
    // scripted run is refused.
    if (!checkScreenshotNames() && scripted())
        return kExitInvalid;
    openSource();
    if (!source_ && scripted())
        return kExitFailed;
    const uint32_t width = source_ ? source_->width() : kNoSourceWidth;
    const uint32_t height = source_ ? source_->height() : kNoSourceHeight;

    int windowWidth = static_cast<int>(options_.windowWidth), windowHeight = static_cast<int>(options_.windowHeight);
    // A 2560x1440 source gives min(1, 0.5, 0.625) = 0.5, so the picture is 1280x720 and the window
    // 1720x720 with the panel. A 640x480 source stays at scale 1, and its window is 1080x720,
    // because the height is raised to 720 for the controls.
    if (windowWidth == 0) {
        // The picture at its own size when that fits a common screen, smaller otherwise.
        const double scale = std::min({1.0, 1280.0 / width, 900.0 / height});
        windowWidth = static_cast<int>(width * scale) + kPanelWidth;
        windowHeight = std::max(static_cast<int>(height * scale), 720);
    }
    std::string error;
    // A scripted run measures; a live window waits for the screen between redraws.
    window_ = PreviewWindow::open("qp-preview", windowWidth, windowHeight, !scripted(), &error);
    if (!window_) {
        report(error);
        return kExitFailed;
    }
    // Save and Load start on the preset given at start, so that a look is tuned in place.
    controlPanel_ = std::make_unique<ControlPanel>(options_.presetPath.empty() ? "preset.json" : options_.presetPath,
        options_.screenshotPath.empty() ? "qp-preview.png" : options_.screenshotPath);

    // Without a source the plugin still loads, so that its controls and presets can be used.
    plugin_ = qprender::HostedPlugin::open(pluginPath_, width, height, "qp-preview", &error);
    if (!plugin_) {
        report(error);
        if (scripted())
            return kExitFailed;
    } else {
        parameterPanel_ = std::make_unique<ParameterPanel>(plugin_->parameters());
    }
    // playback_ exists only together with source_, so code that has checked playback_ may use
    // source_ without a check of its own.
    if (source_) {
        playback_ = std::make_unique<Playback>(*source_, options_.bpm, !scripted());
        playback_->setLooping(options_.loop);
        // Stopping and then stepping once gives a paused window a first picture to show. A
        // scripted run ignores the option, since it has to play on to reach its frame count.
        if (options_.paused && !scripted()) {
            playback_->setPlaying(false);
            playback_->step();
        }
    }
    int status = kExitDone;
    // Skipped without a plugin, whose failure has already been reported. A preset that is refused
    // ends only a scripted run; a live one goes on without it.
    if (plugin_ && !options_.presetPath.empty() && !loadPreset(options_.presetPath, true) && scripted())
        return kExitInvalid;
    if (options_.keyOn)
        startKey(&status);
    return status;
}

// Writes to status only on failure in a scripted run. For a camera there is nothing to build yet:
// frame() takes the plate from the first picture that arrives with the key on.
void PreviewSession::startKey(int* status)
{
    if (!source_)
        return;
    if (clip_ && clip_->isStill()) {
        report("the clean-plate key needs a clip: a still is its own clean plate");
        if (scripted())
            *status = kExitInvalid;
        return;
    }
    keyOn_ = true;
    if (clip_)
        plate_.buildFromClip(clip_->decodeRequest(), clip_->frameCount(), options_.plateFrames);
    if (scripted() && clip_ && !waitForPlate())
        *status = kExitFailed;
}

// Blocks until the build is over, looking every 20 ms. The window's events are still handled
// meanwhile, so that the desktop does not take the window for a hung one.
bool PreviewSession::waitForPlate()
{
    // A scripted run keys every frame, as qp-render does: the plate comes first.
    while (plate_.state() == CleanPlate::State::Building) {
        window_->pollEvents();
        plate_.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A build can also end without a plate, so any state other than Ready counts as failure here.
    if (plate_.state() != CleanPlate::State::Ready) {
        report(plate_.message());
        return false;
    }
    return true;
}

// Switching the key off keeps the plate, so switching it on again does not build a second time.
void PreviewSession::toggleKey()
{
    if (keyOn_) {
        keyOn_ = false;
    } else if (clip_ && clip_->isStill()) {
        report("the clean-plate key needs a clip: a still is its own clean plate");
        return;
    } else {
        keyOn_ = true;
        // A plate that is ready or still building is left alone; only a missing or failed one is
        // started. A camera with no picture yet stays Empty, and frame() takes the plate later.
        if (plate_.state() == CleanPlate::State::Empty || plate_.state() == CleanPlate::State::Failed) {
            if (clip_)
                plate_.buildFromClip(clip_->decodeRequest(), clip_->frameCount(), options_.plateFrames);
            else if (haveFrame_)
                plate_.takeFrame(current_);
        }
    }
    // The frame on show is keyed (or not) again.
    if (haveFrame_ && plugin_) {
        // A paused transport delivers no new picture, so the one on show has to be sent again from
        // current_, which is still unkeyed.
        std::string error;
        if (!upload(current_, &error))
            report(error);
        needsProcess_ = true;
    }
}

// Works on a copy because toggleKey() needs the unkeyed picture again. Premultiplying comes last:
// the key changes alpha, and colours multiplied by the old alpha would no longer match it. The
// caller checks plugin_ first and sets needsProcess_ afterwards.
bool PreviewSession::upload(const qprender::RgbaImage& frame, std::string* error)
{
    // As qp-render prepares a frame: keyed in straight alpha, then premultiplied.
    prepared_ = frame;  // into the last frame's storage
    if (keyOn_)
        plate_.apply(prepared_, keySettings_);
    qprender::premultiply(prepared_.pixels);
    return plugin_->uploadInput(prepared_.pixels, error);
}

void PreviewSession::savePreset(const std::string& path)
{
    if (!plugin_)
        return report("no plugin: nothing to save");
    std::string error;
    // Saving over the preset in use is what Save is for; over anything that is not a preset it is not.
    qprender::OutputPlan plan;
    // The check gets the screenshot names as well, including the one now in the panel, so that a
    // preset and a picture do not end up under the same name.
    if (!qprender::planPresetFile(path, protectedFiles(),
            {options_.screenshotPath, options_.windowScreenshotPath, controlPanel_->screenshotPath()},
            plugin_->parameters(), plugin_->pluginId(), &plan, &error))
        return report(error);
    const std::string text = qprender::presetText(plugin_->parameters(), plugin_->values(), plugin_->pluginId());
    if (!qprender::writePresetFile(plan.finalPath, text, &error))
        return report(error);
    report("saved the preset " + path);
}

// A file with any problem is refused as a whole, before the plugin's parameters are touched.
bool PreviewSession::loadPreset(const std::string& path, bool fromCommandLine)
{
    if (!plugin_) {
        report("no plugin: the preset " + path + " is not applied");
        return false;
    }
    const qprender::PresetReading preset = qprender::readPresetFile(path, plugin_->parameters(), plugin_->pluginId());
    if (!preset.ok()) {
        // One report, so that the window keeps every line of it.
        std::string problems;
        // Each problem ends in a newline and the closing sentence does not, so two problems print
        // as exactly three lines.
        for (const std::string& problem : preset.problems)
            problems += problem + "\n";
        report(problems + "the preset is not applied");
        return false;
    }
    std::string error;
    // Built from the plugin's declared parameters and the file's values, not from
    // plugin_->values(), so earlier tuning does not leak into the loaded look.
    if (!plugin_->setParameters(qprender::presetOverDefaults(plugin_->parameters(), preset.values), &error)) {
        report(error);
        return false;
    }
    if (!fromCommandLine)
        report("applied the preset " + path);
    // Without this a paused picture would keep the old look until the next source frame.
    needsProcess_ = true;
    return true;
}

// Serves both the panel's button and the end of a scripted run. Before the first successful
// process() call the output holds no picture, so the request is refused.
bool PreviewSession::writeScreenshot(const std::string& path)
{
    if (!plugin_ || processedFrames_ == 0) {
        report("no output yet: no screenshot");
        return false;
    }
    std::string error;
    qprender::OutputPlan plan;
    // Planned at the time of writing because the panel's name can differ from the one checked at
    // start.
    if (!qprender::planPngPicture(path, protectedFiles(), &plan, &error)) {
        report(error);
        return false;
    }
    // Files carry straight alpha, as qp-render writes them.
    std::vector<uint8_t> pixels = plugin_->readOutput();
    qprender::unpremultiply(pixels);
    if (!qprender::writePngPicture(plan, plugin_->width(), plugin_->height(), pixels, &error)) {
        report(error);
        return false;
    }
    if (!scripted())
        report("wrote " + path);
    return true;
}

void PreviewSession::handle(const ControlPanelActions& actions)
{
    if (playback_) {
        if (actions.togglePlay)
            playback_->setPlaying(!playback_->playing());
        // Comes after togglePlay, so if both arrive in one window frame the transport still ends
        // up stopped.
        if (actions.step) {
            playback_->setPlaying(false);
            playback_->step();
        }
        if (actions.restart && source_->canRestart())
            playback_->restart();
        if (actions.toggleLoop)
            playback_->setLooping(!playback_->looping());
    }
    if (actions.toggleKey && source_)
        toggleKey();
    // Taken once the next frame has been processed, so that it shows what a step or a
    // parameter change asked for in the same frame.
    if (actions.screenshot)
        screenshotPending_ = true;
    // Save comes before load: if both arrive together, the current values are written first and
    // then read back.
    if (actions.savePreset)
        savePreset(controlPanel_->presetPath());
    if (actions.loadPreset)
        loadPreset(controlPanel_->presetPath(), false);
    if (actions.quit)
        window_->requestClose();
}

// Must run between the window's beginFrame() and endFrame(), since it issues ImGui calls. It also
// carries out what the panel asked for, at its end.
void PreviewSession::drawControls()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The controls keep their width in a small window (cut down, their labels and values would
    // be cut off); the picture takes what is left.
    const float panelWidth = std::min(static_cast<float>(kPanelWidth), viewport->Size.x);
    // In a 1720 wide window the picture gets 1280; in one of 300 the panel takes all 300 and the
    // picture's width is 0.
    ViewRect area{viewport->Pos.x, viewport->Pos.y, viewport->Size.x - panelWidth, viewport->Size.y};
    if (plugin_ && processedFrames_ > 0)
        drawPremultipliedTexture(ImGui::GetBackgroundDrawList(), plugin_->outputTexture(), plugin_->width(),
            plugin_->height(), area);

    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + area.width, viewport->Pos.y));
    ImGui::SetNextWindowSize(ImVec2(panelWidth, viewport->Size.y));
    ImGui::Begin("Controls", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize
        | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoTitleBar);
    ControlPanelState state;
    state.source = source_ ? source_->describe() : "no source";
    const std::string pluginFile = std::filesystem::path(pluginPath_).filename().string();
    state.plugin = plugin_ ? plugin_->pluginName() + " (" + plugin_->pluginId() + ") from " + pluginFile
                           : "no plugin: " + pluginFile;
    state.gl = window_->glDescription();
    if (playback_) {
        state.playing = playback_->playing();
        state.looping = playback_->looping();
        state.canRestart = source_->canRestart();
        state.frame = playback_->framesDelivered();
        state.hostSeconds = playback_->time().seconds;
    }
    state.keyOn = keyOn_;
    // True for a camera or a moving clip; false for a still and when there is no source.
    state.keyAvailable = source_ && !(clip_ && clip_->isStill());
    if (keyOn_)
        state.keyStatus = plate_.message();
    state.framesPerSecond = stats_.framesPerSecond();
    state.frameMilliseconds = stats_.meanFrameMilliseconds();
    state.pluginMilliseconds = stats_.meanPluginMilliseconds();
    state.passTimesOn = options_.passTimes && capture_;
    if (capture_)
        state.stages = capture_->latestReport(&state.stageReports);
    // report() writes to the same standard error that is captured, so its lines can come back in
    // recentMessages() carrying this prefix.
    state.messages
        = messages_.lines(capture_ ? capture_->recentMessages() : std::vector<std::string>(), "qp-preview: ");
    const ControlPanelActions actions = controlPanel_->draw(state, window_->takeKeyPresses());
    ImGui::Separator();
    // Or-ed in, so that a frame in which no control moved does not wipe out a request made
    // elsewhere.
    if (parameterPanel_ && plugin_)
        needsProcess_ |= parameterPanel_->draw(*plugin_);
    ImGui::End();
    handle(actions);
}

// Each step relies on the one before: the input is uploaded before the plugin draws, and the
// plugin draws before its texture is shown or saved. What the panel asks for in drawControls()
// therefore reaches the picture in the next window frame.
bool PreviewSession::frame(int* status)
{
    const Clock::time_point begun = Clock::now();
    window_->pollEvents();
    // Leaves status as it is, so closing the window is a normal end.
    if (window_->closeRequested())
        return false;
    plate_.poll();

    std::string error;
    const Clock::time_point inputBegun = Clock::now();
    if (playback_) {
        qprender::RgbaImage next;
        switch (playback_->update(next, &error)) {
        case Playback::Update::NewFrame: {
            current_ = std::move(next);
            haveFrame_ = true;
            // A camera's plate is the first frame it shows with the key on.
            if (keyOn_ && !clip_ && plate_.state() == CleanPlate::State::Empty)
                plate_.takeFrame(current_);
            if (plugin_) {
                if (!upload(current_, &error))
                    report(error);
                needsProcess_ = true;
            }
            break;
        }
        case Playback::Update::Ended:
            if (scripted()) {
                // With 20 frames processed of 30 asked for, the message suggests --frames 20. The
                // lower bound of 1 keeps it from suggesting 0.
                report("the clip ends after " + std::to_string(processedFrames_) + " frames, before the "
                    + std::to_string(*options_.frames) + " of --frames; give --frames "
                    + std::to_string(std::max<uint64_t>(processedFrames_, 1))
                    + " or fewer, or leave out --no-loop; no screenshot was written");
                *status = kExitFailed;
                return false;
            }
            report("end of the clip (Space or Right plays it again from the start, L loops it)");
            break;
        case Playback::Update::Failed:
            report(error);
            if (scripted()) {
                *status = kExitFailed;
                return false;
            }
            break;
        case Playback::Update::Unchanged:
            break;
        }
    }

    // Covers the transport's update, taking a camera's plate, and keying and uploading the
    // picture.
    const double inputSeconds = secondsSince(inputBegun);
    double pluginSeconds = 0.0;
    // haveFrame_ is set only from playback_, so playback_ is not null inside.
    if (plugin_ && haveFrame_ && needsProcess_) {
        // Cleared before the call, so that a failure in a live window is reported once and not
        // again on each redraw; the next picture or change tries again.
        needsProcess_ = false;
        const Clock::time_point called = Clock::now();
        if (!plugin_->process(playback_->time(), &error)) {
            report(error);
            if (scripted()) {
                *status = kExitFailed;
                return false;
            }
        } else {
            // OpenGL calls may return before the GPU has done the work. Without the wait that time
            // would be counted elsewhere, such as in the swap.
            if (options_.measure)
                glFinish();
            pluginSeconds = secondsSince(called);
            ++processedFrames_;
        }
    }

    // Stands after processing, so the output is current, and the flag is cleared first, so a
    // failed write is not repeated each frame.
    if (screenshotPending_) {
        screenshotPending_ = false;
        writeScreenshot(controlPanel_->screenshotPath());
    }

    window_->beginFrame();
    drawControls();
    window_->endFrame();
    bool more = true;
    // Placed between endFrame() and swap(), because the window screenshot reads the back buffer,
    // whose content is undefined after a swap.
    if (scripted() && processedFrames_ >= *options_.frames) {
        more = false;
        if (!finishScriptedRun())
            *status = kExitFailed;
    }
    window_->swap();
    if (!scripted() && !(playback_ && playback_->playing()) && !needsProcess_)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // idle: nothing new to draw soon
    // Only window frames that processed a frame count: their rate is the preview's frame rate,
    // their length what a frame costs.
    if (pluginSeconds > 0.0)
        stats_.add(Clock::now(), secondsSince(begun), pluginSeconds, inputSeconds);
    return more;
}

// Tries both pictures even when the first fails, so that one run reports both problems.
bool PreviewSession::finishScriptedRun()
{
    bool ok = true;
    if (!options_.screenshotPath.empty())
        ok &= writeScreenshot(options_.screenshotPath);
    if (!options_.windowScreenshotPath.empty()) {
        // The framebuffer's size, not the window's: on a scaled display the two differ, and the
        // pixels are read from the framebuffer.
        const auto width = static_cast<uint32_t>(window_->framebufferWidth());
        const auto height = static_cast<uint32_t>(window_->framebufferHeight());
        std::string error;
        qprender::OutputPlan plan;
        if (!qprender::planPngPicture(options_.windowScreenshotPath, protectedFiles(), &plan, &error)
            || !qprender::writePngPicture(plan, width, height, readWindowPixels(width, height), &error)) {
            report(error);
            ok = false;
        }
    }
    return ok;
}

// The null checks let it follow a start() that stopped halfway. clip_ must not be used afterwards,
// as its object goes with source_.
void PreviewSession::shutdown()
{
    // The plugin closes before the window because its OpenGL objects need the window's context.
    if (plugin_)
        plugin_->close();
    plugin_.reset();
    if (window_)
        window_->close();
    window_.reset();
    // ffmpeg children share standard error: they end before the caller stops capturing it.
    playback_.reset();
    // After playback_, which was built on this source.
    source_.reset();
}

// A start that fails skips the loop but still reaches shutdown(), so whatever was opened is closed
// in order.
int PreviewSession::run()
{
    int status = start();
    if (status == kExitDone && window_) {
        while (frame(&status)) {
        }
        // Only a scripted run that succeeded prints the averages. With 30 frames, 0.6 s in total,
        // 0.3 s in the plugin and 0.15 s of input, the line reads 20.00 ms a frame, 10.00 in the
        // plugin and 10.00 the preview's own, split into 5.00 and 5.00.
        if (scripted() && status == kExitDone) {
            const double frames = static_cast<double>(stats_.frames());
            const double frameMs = 1000.0 * stats_.totalFrameSeconds() / frames;
            const double pluginMs = 1000.0 * stats_.totalPluginSeconds() / frames;
            const double inputMs = 1000.0 * stats_.totalInputSeconds() / frames;
            std::fprintf(stderr,
                "qp-preview: %llu frames of %ux%u: %.2f ms a frame, of which %.2f ms in the plugin call%s and "
                "%.2f ms the preview's own (%.2f ms taking the frame in, %.2f ms controls, drawing and swap)\n",
                static_cast<unsigned long long>(stats_.frames()), plugin_ ? plugin_->width() : 0,
                plugin_ ? plugin_->height() : 0, frameMs, pluginMs, options_.measure ? " (waited for)" : "",
                frameMs - pluginMs, inputMs, frameMs - pluginMs - inputMs);
        }
    }
    shutdown();
    return status;
}

}  // namespace qppreview
