// Everything about a run that is known before the plugin loads: what the output will be, which
// frames of the input are decoded, and at which host times they are rendered. Every check that
// needs no plugin is made here, before the first frame.
#pragma once

#include "AtomicOutput.h"
#include "FfmpegPipe.h"
#include "MediaProbe.h"
#include "Options.h"
#include "VideoCodecs.h"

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
    std::string warning;  // said before rendering (a clip shorter than its header says); empty: none
    const VideoCodec* codec = nullptr;  // a video output's; nullptr for PNGs
    // The picture size in the output file: the frames' size, its sides rounded up to what the
    // codec takes (H.264 in yuv420p no odd side, HAP multiples of 4; padding fills the rest).
    uint32_t writtenWidth = 0, writtenHeight = 0;
    PixelAspect pixelAspect;  // of the frames given to the plugin, and of the output
};

// kExitDone with the plan filled in; otherwise kExitFailed or kExitInvalid and a message. The
// output is checked before the input is read (it may replace neither the input, nor the preset,
// nor the plugin at pluginPath), and nothing is written.
int planRender(const RenderOptions& options, const std::string& pluginPath, RenderPlan* plan, std::string* error);

// Where the frames went, as the user would look for them ("out/ (0000.png to 0004.png)").
std::string describeOutput(const OutputPlan& output, uint64_t frames);

}  // namespace qprender
