// Everything about a run that is known before the plugin loads: what the output will be, which
// frames of the input are decoded, and at which host times they are rendered. Every check that
// needs no plugin is made here, before the first frame.
#pragma once

#include "AtomicOutput.h"
#include "FfmpegPipe.h"
#include "MediaProbe.h"
#include "Options.h"

#include <cstdint>
#include <string>

namespace qprender {

struct RenderPlan {
    MediaInfo media;
    DecodeRequest decode;
    FrameRate rate;  // host frame rate, and the output's
    bool clipTimes = false;  // host time of each frame is its own time in the clip
    uint64_t firstFrame = 0;  // the clip's frame the render starts with, when clipTimes
    uint64_t frames = 0;  // expected frame count; 0 when unknown
    OutputPlan output;
};

// kExitDone with the plan filled in; otherwise kExitFailed or kExitInvalid and a message. The
// output is checked before the input is read, and nothing is written.
int planRender(const RenderOptions& options, RenderPlan* plan, std::string* error);

// Where the frames went, as the user would look for them ("out/ (0000.png to 0004.png)").
std::string describeOutput(const OutputPlan& output, uint64_t frames);

}  // namespace qprender
