// The transport: play, pause, single step, loop and restart over a FrameSource, and the host
// time of the frame on show. A clip's frame is shown at its own time in the clip; each pass of
// a loop adds the clip's length, so host time never runs backwards. When paced, frames wait
// for their time on the wall clock; unpaced (scripted runs), every update takes the next one.
#pragma once

#include "FrameSource.h"
#include "HostClock.h"

#include <chrono>
#include <optional>

namespace qppreview {

class Playback {
public:
    Playback(FrameSource& source, double bpm, bool paced);

    bool playing() const { return playing_; }
    void setPlaying(bool playing);
    void step() { stepRequested_ = true; }
    void restart() { restartRequested_ = true; }
    bool looping() const { return looping_; }
    void setLooping(bool looping) { looping_ = looping; }

    enum class Update { Unchanged, NewFrame, Ended, Failed };
    // Called once per window frame. NewFrame: `frame` holds the next frame to process.
    // Ended: the clip ran out without loop and playback paused; play or a step then starts it
    // again from its first frame. Failed: *error says why.
    Update update(qprender::RgbaImage& frame, std::string* error);

    // The host time of the frame last delivered.
    qprender::HostFrameTime time() const { return clock_.at(hostSeconds_); }
    uint64_t framesDelivered() const { return delivered_; }

private:
    using Clock = std::chrono::steady_clock;
    // Reads the next frame into pending_, looping when asked; Unchanged when it got one.
    Update readAhead(std::string* error);
    bool due() const;

    FrameSource& source_;
    qprender::HostClock clock_;
    bool paced_;
    bool playing_ = true;
    bool looping_ = true;
    bool stepRequested_ = false;
    bool restartRequested_ = false;
    bool ended_ = false;  // the source ran out without loop; nothing more comes until a restart
    double loopBase_ = 0.0;  // host time where the current pass through the source began
    double hostSeconds_ = 0.0;
    uint64_t delivered_ = 0;
    std::optional<qprender::RgbaImage> pending_;
    double pendingSeconds_ = 0.0;
    Clock::time_point anchorWall_;
    double anchorHost_ = 0.0;
};

}  // namespace qppreview
