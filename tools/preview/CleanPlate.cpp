/*
 * Holds one background plate and a state that says whether it may be used. A clip's plate is
 * computed on a worker thread and reaches plate_ when poll() collects it; a camera frame is copied
 * in at once. apply() leaves the frame untouched unless the state is Ready.
 */
#include "CleanPlate.h"

#include "PlateFromClip.h"

#include <chrono>

namespace qppreview {

void CleanPlate::buildFromClip(const qprender::DecodeRequest& clip, uint64_t frameCount, uint32_t samples)
{
    if (state_ == State::Building)
        return;
    state_ = State::Building;
    message_ = "building the clean plate from " + std::to_string(std::min<uint64_t>(samples, frameCount)) + " of "
        + std::to_string(frameCount) + " frames...";
    // Captured by value, so the worker touches neither this object nor the caller's arguments.
    building_ = std::async(std::launch::async, [clip, frameCount, samples] {
        Built built;
        if (!qprender::cleanPlateFromClip(clip, frameCount, samples, &built.plate, &built.error))
            built.plate = {};
        return built;
    });
}

void CleanPlate::takeFrame(const qprender::RgbaImage& frame)
{
    plate_ = frame;
    state_ = State::Ready;
    message_ = "clean plate: the frame on show when the key was switched on";
}

void CleanPlate::poll()
{
    // A zero wait only asks whether the worker is done, so the window does not stall here.
    if (state_ != State::Building
        || building_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    Built built = building_.get();
    if (built.plate.pixels.empty()) {
        state_ = State::Failed;
        message_ = "no clean plate: " + built.error;
        return;
    }
    plate_ = std::move(built.plate);
    state_ = State::Ready;
    message_ = "clean plate: median of frames over the whole clip";
}

void CleanPlate::apply(qprender::RgbaImage& frame, const qprender::KeySettings& settings) const
{
    if (state_ == State::Ready)
        qprender::applyCleanPlateKey(frame, plate_, settings);
}

}  // namespace qppreview
