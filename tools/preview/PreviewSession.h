// One run of qp-preview: opens the source, the window and the plugin, then per window frame
// takes the next frame from the transport, keys and uploads it, lets the plugin draw it into
// its output texture, and draws that texture and the controls. Each failure is said in the
// window and on standard error; a scripted run (--frames) stops at the first one instead.
#pragma once

#include "CleanPlate.h"
#include "ControlPanel.h"
#include "FrameSource.h"
#include "FrameStats.h"
#include "HostedPlugin.h"
#include "MessageList.h"
#include "ParameterPanel.h"
#include "Playback.h"
#include "PngFile.h"
#include "PreviewOptions.h"
#include "PreviewWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace qppreview {

class StderrCapture;

// Exit statuses, as qp-render's.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitInvalid = 2;

class PreviewSession {
public:
    // capture: where the plugin's timing lines and messages are collected (null: not captured).
    PreviewSession(const PreviewOptions& options, std::string pluginPath, StderrCapture* capture);
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    int run();

private:
    bool scripted() const { return options_.frames.has_value(); }
    int start();
    void openSource();
    void applyStartPreset(int* status);
    void startKey(int* status);
    bool waitForPlate();
    // One window frame; false once a scripted run is over (status set).
    bool frame(int* status);
    void drawControls();
    void handle(const ControlPanelActions& actions);
    void toggleKey();
    // Keys (when on), premultiplies and uploads a frame of the source.
    bool upload(const qprender::RgbaImage& frame, std::string* error);
    void savePreset(const std::string& path);
    bool loadPreset(const std::string& path, bool fromCommandLine);
    // The input, preset and plugin: no screenshot may replace them.
    qprender::ProtectedFiles protectedFiles() const;
    bool checkScreenshotNames();
    bool writeScreenshot(const std::string& path);
    bool finishScriptedRun();
    // On standard error, a line each, and in the window as one entry.
    void report(const std::string& message);
    void shutdown();

    PreviewOptions options_;
    std::string pluginPath_;
    StderrCapture* capture_;
    std::unique_ptr<FrameSource> source_;
    class ClipSource* clip_ = nullptr;  // source_ when it is a file
    std::unique_ptr<PreviewWindow> window_;
    std::unique_ptr<qprender::HostedPlugin> plugin_;
    std::unique_ptr<Playback> playback_;
    std::unique_ptr<ParameterPanel> parameterPanel_;
    std::unique_ptr<ControlPanel> controlPanel_;
    CleanPlate plate_;
    qprender::KeySettings keySettings_;
    bool keyOn_ = false;
    qprender::RgbaImage current_;  // the frame on show, as the source gave it (unkeyed)
    qprender::RgbaImage prepared_;  // the same keyed and premultiplied, as uploaded
    bool haveFrame_ = false;
    bool needsProcess_ = false;
    bool screenshotPending_ = false;
    uint64_t processedFrames_ = 0;
    FrameStats stats_;
    MessageList messages_;
};

}  // namespace qppreview
