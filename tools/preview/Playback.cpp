#include "Playback.h"

namespace qppreview {

namespace {
// Behind the wall clock by more than this, playback stops catching up and goes on from now.
constexpr double kMaxLagSeconds = 0.25;
}  // namespace

Playback::Playback(FrameSource& source, double bpm, bool paced)
    : source_(source), clock_(30.0, bpm, 0.0), paced_(paced), anchorWall_(Clock::now())
{
}

void Playback::setPlaying(bool playing)
{
    // A new anchor keeps the length of a pause from counting as lag. Setting play while already
    // playing leaves the anchor alone.
    if (playing && !playing_) {
        anchorWall_ = Clock::now();
        anchorHost_ = hostSeconds_;
    }
    playing_ = playing;
}

Playback::Update Playback::readAhead(std::string* error)
{
    qprender::RgbaImage frame;
    double seconds = 0.0;
    FrameSource::Read read = source_.next(frame, &seconds);
    if (read == FrameSource::Read::End && looping_ && source_.canRestart() && delivered_ > 0) {
        loopBase_ += source_.duration();
        if (!source_.restart(error))
            return Update::Failed;
        read = source_.next(frame, &seconds);
    }
    if (read == FrameSource::Read::End) {
        playing_ = false;
        ended_ = true;
        return Update::Ended;
    }
    if (read == FrameSource::Read::Failed) {
        playing_ = false;
        *error = source_.lastError();
        return Update::Failed;
    }
    pending_ = std::move(frame);
    pendingSeconds_ = loopBase_ + seconds;
    return Update::Unchanged;
}

bool Playback::due() const
{
    if (!paced_)
        return true;
    const double wall = std::chrono::duration<double>(Clock::now() - anchorWall_).count();
    return pendingSeconds_ - anchorHost_ <= wall;
}

Playback::Update Playback::update(qprender::RgbaImage& frame, std::string* error)
{
    // Play or a step after the end of a clip that does not loop: from the start, as a player does.
    if (ended_ && (playing_ || stepRequested_) && source_.canRestart())
        restartRequested_ = true;
    if (restartRequested_) {
        ended_ = false;
        restartRequested_ = false;
        pending_.reset();
        if (!source_.restart(error)) {
            playing_ = false;
            return Update::Failed;
        }
        // Host time goes on from where it was: the plugin's temporal state sees no jump back.
        loopBase_ = delivered_ > 0 ? hostSeconds_ + 1.0 / 30.0 : 0.0;
        stepRequested_ = true;
    }
    const bool stepping = stepRequested_;
    stepRequested_ = false;
    if (!playing_ && !stepping)
        return Update::Unchanged;
    if (!pending_) {
        if (const Update read = readAhead(error); read != Update::Unchanged)
            return read;
    }
    if (!stepping) {
        if (!due())
            return Update::Unchanged;
        const double wall = std::chrono::duration<double>(Clock::now() - anchorWall_).count();
        if (wall - (pendingSeconds_ - anchorHost_) > kMaxLagSeconds) {
            anchorWall_ = Clock::now();
            anchorHost_ = pendingSeconds_;
        }
    } else {
        anchorWall_ = Clock::now();
        anchorHost_ = pendingSeconds_;
    }
    frame = std::move(*pending_);
    pending_.reset();
    hostSeconds_ = pendingSeconds_;
    ++delivered_;
    return Update::NewFrame;
}

}  // namespace qppreview
