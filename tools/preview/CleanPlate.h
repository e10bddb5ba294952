// The renderer's clean-plate key as a toggle of the preview. For a clip the plate is the median
// of frames spread over the whole clip, built on a worker thread so that the window keeps
// playing meanwhile; for a camera it is the frame on show when the key is switched on (step
// out of the picture first).
#pragma once

#include "CleanPlateKey.h"
#include "FfmpegPipe.h"

#include <future>
#include <string>

namespace qppreview {

class CleanPlate {
public:
    enum class State { Empty, Building, Ready, Failed };

    CleanPlate() = default;
    // Waits for a plate still being built.
    ~CleanPlate() = default;
    CleanPlate(const CleanPlate&) = delete;
    CleanPlate& operator=(const CleanPlate&) = delete;

    void buildFromClip(const qprender::DecodeRequest& clip, uint64_t frameCount, uint32_t samples);
    void takeFrame(const qprender::RgbaImage& frame);
    // Collects a finished build; call once per window frame.
    void poll();

    State state() const { return state_; }
    const std::string& message() const { return message_; }
    // Multiplies the frame's alpha by its key when the plate is ready.
    void apply(qprender::RgbaImage& frame, const qprender::KeySettings& settings) const;

private:
    struct Built {
        qprender::RgbaImage plate;
        std::string error;
    };
    State state_ = State::Empty;
    std::string message_;
    qprender::RgbaImage plate_;
    std::future<Built> building_;
};

}  // namespace qppreview
