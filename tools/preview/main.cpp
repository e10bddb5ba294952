// qp-preview: a live host window. Footage, a picture sequence or a camera plays through the
// plugin binary, loaded and driven through plugMain like any FFGL host drives it, with the
// plugin's own parameters as controls. See PreviewOptions.cpp for the options.
//
//   qp-preview clip.avi --key clean-plate
//   qp-preview clip.avi --preset look.json --frames 30 --screenshot out.png   (scripted)
#include "Options.h"
#include "PluginLocation.h"
#include "PreviewOptions.h"
#include "PreviewSession.h"
#include "StderrCapture.h"

#include <cstdio>
#include <cstdlib>

#ifndef QP_PREVIEW_DEFAULT_PLUGIN
#define QP_PREVIEW_DEFAULT_PLUGIN "QelPapertwine.so"
#endif

int main(int argc, char** argv)
{
    using namespace qppreview;
    const ParsedPreviewOptions parsed = parsePreviewOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.helpShown) {
        std::fputs(parsed.help.c_str(), stdout);
        return kExitDone;
    }
    if (!parsed.ok()) {
        std::fprintf(stderr, "qp-preview: %s (see qp-preview --help)\n", parsed.error.c_str());
        return kExitInvalid;
    }
    const PreviewOptions& options = parsed.options;
    // Both are read by the plugin when it loads. Host time drives the plugin clock unless asked
    // otherwise, so that a scripted run repeats exactly, as qp-render's do.
    if (options.wallClock)
        ::unsetenv("FX_DEMO_CLOCK");
    else
        ::setenv("FX_DEMO_CLOCK", "1", 0);
    StderrCapture capture;
    bool capturing = false;
    if (options.passTimes) {
        ::setenv("FX_PASS_TIMES", "", 1);
        std::string error;
        capturing = capture.start(&error);
        if (!capturing)
            std::fprintf(stderr, "qp-preview: %s; the per-stage times are not shown\n", error.c_str());
    }
    const qprender::DefaultPlugin builtIn
        = qprender::findDefaultPlugin(qprender::runningProgramFolder(), QP_PREVIEW_DEFAULT_PLUGIN);
    const char* fromEnvironment = std::getenv("QP_PLUGIN");
    const std::string pluginPath = qprender::choosePluginPath(options.pluginPath, fromEnvironment, builtIn.path);
    if (options.pluginPath.empty() && !(fromEnvironment && *fromEnvironment) && !builtIn.note.empty())
        std::fprintf(stderr, "qp-preview: %s\n", builtIn.note.c_str());
    int status = kExitFailed;
    {
        PreviewSession session(options, pluginPath, capturing ? &capture : nullptr);
        status = session.run();
    }
    capture.stop();
    return status;
}
