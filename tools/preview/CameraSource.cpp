/*
 * Starts an ffmpeg process on a camera device and cuts its raw output into frames of one fixed
 * size. open() checks the device path, stores the size and launches through restart(); next() then
 * reads one whole frame per call from the pipe. The first incomplete read drops the process, and
 * every later next() fails until restart() starts a new one.
 */
#include "CameraSource.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace qppreview {

std::vector<std::string> cameraArguments(const std::string& device, uint32_t width, uint32_t height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Options before -i apply to the input, so -video_size is a request to the camera; the scale
    // filter after it forces the exact size that next() relies on to find frame boundaries.
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "v4l2", "-video_size", size, "-i",
        device, "-vf", "scale=" + std::to_string(width) + ":" + std::to_string(height), "-an", "-f", "rawvideo",
        "-pix_fmt", "rgba", "pipe:1"};
}

std::unique_ptr<CameraSource> CameraSource::open(
    const std::string& device, uint32_t width, uint32_t height, std::string* error)
{
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) {
        *error = "no camera at " + device + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISCHR(status.st_mode)) {
        *error = device + " is not a camera device (V4L2 cameras are character devices such as /dev/video0)";
        return nullptr;
    }
    std::unique_ptr<CameraSource> source(new CameraSource());
    source->device_ = device;
    source->width_ = width;
    source->height_ = height;
    if (!source->restart(error))
        return nullptr;
    return source;
}

FrameSource::Read CameraSource::next(qprender::RgbaImage& frame, double* seconds)
{
    if (!ffmpeg_)
        return Read::Failed;
    frame.width = width_;
    frame.height = height_;
    frame.pixels.resize(frame.byteCount());
    if (ffmpeg_->readExactly(frame.pixels.data(), frame.pixels.size()) != qprender::Subprocess::ReadResult::Complete) {
        // The exit status goes into the message, so wait() comes before the process object is
        // dropped.
        const int status = ffmpeg_->wait();
        lastError_ = gotFrame_ ? "the camera " + device_ + " stopped (ffmpeg exit status " + std::to_string(status) + ")"
                               : "the camera " + device_ + " gave no picture: it may be busy in another program "
                                 "or not a capture device (ffmpeg exit status " + std::to_string(status) + ")";
        ffmpeg_.reset();
        return Read::Failed;
    }
    gotFrame_ = true;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return Read::Frame;
}

bool CameraSource::restart(std::string* error)
{
    ffmpeg_.reset();
    ffmpeg_ = qprender::Subprocess::start(cameraArguments(device_, width_, height_),
        qprender::Subprocess::Stream::Closed, qprender::Subprocess::Stream::Piped, error);
    // Frame times count from the launch, so the first frame's time already includes the camera's
    // start-up.
    started_ = std::chrono::steady_clock::now();
    gotFrame_ = false;
    return ffmpeg_ != nullptr;
}

std::string CameraSource::describe() const
{
    return "camera " + device_ + " (" + std::to_string(width_) + "x" + std::to_string(height_) + ")";
}

}  // namespace qppreview
