// A V4L2 camera (/dev/videoN) read through ffmpeg: ffmpeg opens the device, asks it for the
// requested size and scales whatever the camera gives to exactly that size. A camera that is
// absent, not a capture device or busy is found out before or at its first frame.
#pragma once

#include "FrameSource.h"
#include "Subprocess.h"

#include <chrono>
#include <memory>

namespace qppreview {

class CameraSource : public FrameSource {
public:
    static std::unique_ptr<CameraSource> open(
        const std::string& device, uint32_t width, uint32_t height, std::string* error);

    Read next(qprender::RgbaImage& frame, double* seconds) override;
    bool restart(std::string* error) override;
    bool canRestart() const override { return false; }
    double duration() const override { return 0.0; }
    std::string describe() const override;

private:
    CameraSource() = default;

    std::string device_;
    std::unique_ptr<qprender::Subprocess> ffmpeg_;
    std::chrono::steady_clock::time_point started_;
    bool gotFrame_ = false;
};

// The ffmpeg command that reads the camera as raw RGBA frames of width x height.
std::vector<std::string> cameraArguments(const std::string& device, uint32_t width, uint32_t height);

}  // namespace qppreview
