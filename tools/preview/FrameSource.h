// Where the preview's frames come from: a clip or picture file (ClipSource.h) or a V4L2
// camera (CameraSource.h). Frames are straight RGBA, top row first, all of one size.
#pragma once

#include "ImageOps.h"

#include <cstdint>
#include <string>

namespace qppreview {

class FrameSource {
public:
    virtual ~FrameSource() = default;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    enum class Read { Frame, End, Failed };
    // The next frame and when it is shown, in seconds from the source's start. End: a clip ran
    // out (restart() begins it again). Failed: lastError() says why.
    virtual Read next(qprender::RgbaImage& frame, double* seconds) = 0;
    // Back to the first frame.
    virtual bool restart(std::string* error) = 0;
    // Whether restart() means anything (a camera has no start to go back to).
    virtual bool canRestart() const = 0;
    // How long one pass through the source lasts, for host time across loops; 0 when endless.
    virtual double duration() const = 0;
    // One line for the window: what is playing.
    virtual std::string describe() const = 0;
    const std::string& lastError() const { return lastError_; }

protected:
    uint32_t width_ = 0, height_ = 0;
    std::string lastError_;
};

}  // namespace qppreview
