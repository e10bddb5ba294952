/*
 * Probes a picture input once, then hands out its decoded frames one at a time, each with its time
 * in seconds. open() fills the decode request and calls restart(), which starts a decoder from
 * that request; next() pulls from it until the end or a failure drops it, and restart() opens a
 * fresh one. A still takes a shorter path: its single picture is decoded in open() and kept, and
 * no decoder exists afterwards. delivered_ serves both as the index into the probed frame times
 * and as the numerator of computed ones.
 */
#include "ClipSource.h"

#include "OptionRules.h"

#include <filesystem>

namespace qppreview {

namespace {
// Stills and sequences have no rate of their own; qp-render takes the same.
constexpr double kPictureRate = 30.0;
}  // namespace

std::unique_ptr<ClipSource> ClipSource::open(
    const std::string& path, uint32_t width, uint32_t height, std::string* error)
{
    std::unique_ptr<ClipSource> source(new ClipSource());
    if (!qprender::probeMedia(path, qprender::frameRateFromNumber(kPictureRate), &source->media_, error))
        return nullptr;
    if (source->media_.width == 0 || source->media_.height == 0) {
        *error = "ffprobe finds no picture in " + path;
        return nullptr;
    }
    // Checked only when no width was given, because the file's own size is then the output size; a
    // given width skips it and the frames are scaled.
    if (!width && !qprender::pictureShapeFits(source->media_.width, source->media_.height)) {
        *error = path + ": the picture is "
            + qprender::pictureShapeProblem(source->media_.width, source->media_.height) + "; give a wider --size";
        return nullptr;
    }
    qprender::DecodeRequest& decode = source->decode_;
    decode.source = source->media_.source;
    decode.scale = width != 0;
    decode.width = width ? width : source->media_.width;
    decode.height = height ? height : source->media_.height;
    if (source->isStill())
        decode.maxFrames = 1;
    source->width_ = decode.width;
    source->height_ = decode.height;
    if (!source->restart(error))
        return nullptr;
    if (source->isStill()) {
        // One decode for the whole session.
        if (source->decoder_->next(source->still_) != qprender::FrameDecoder::Result::Frame) {
            *error = "cannot decode the picture " + path;
            return nullptr;
        }
        source->decoder_->finish(error);
        source->decoder_.reset();
    }
    return source;
}

FrameSource::Read ClipSource::next(qprender::RgbaImage& frame, double* seconds)
{
    if (isStill()) {
        frame = still_;
        *seconds = static_cast<double>(delivered_++) / kPictureRate;
        return Read::Frame;
    }
    // After the end, the end again (until a restart), not a failure without a message.
    if (!decoder_)
        return ended_ ? Read::End : Read::Failed;
    // A frame goes on to the timing below. The other results drop the decoder, and ended_ is what
    // later tells a finished clip from a failed one in the null check above.
    switch (decoder_->next(frame)) {
    case qprender::FrameDecoder::Result::Frame:
        break;
    case qprender::FrameDecoder::Result::End:
        decoder_->finish(&lastError_);
        decoder_.reset();
        ended_ = true;
        return Read::End;
    default:
        lastError_ = "reading frame " + std::to_string(delivered_) + " of " + media_.source.path + " failed";
        decoder_.reset();
        return Read::Failed;
    }
    // Probed times win, so uneven spacing is kept. A frame past the end of the table is timed by
    // index over rate: index 45 at 30 fps gives 1.5 s.
    const std::vector<double>& times = media_.timeline.frameTimes;
    const double rate = media_.rate.value > 0.0 ? media_.rate.value : kPictureRate;
    *seconds = delivered_ < times.size() ? times[delivered_] : static_cast<double>(delivered_) / rate;
    ++delivered_;
    return Read::Frame;
}

bool ClipSource::restart(std::string* error)
{
    delivered_ = 0;
    ended_ = false;
    // open() comes here with still_ empty, so even a still gets a decoder once; later calls only
    // reset the count.
    if (isStill() && !still_.pixels.empty())
        return true;
    decoder_.reset();
    decoder_ = qprender::FrameDecoder::open(decode_, error);
    return decoder_ != nullptr;
}

double ClipSource::duration() const
{
    if (isStill())
        return 0.0;
    if (media_.timeline.endTime > 0.0)
        return media_.timeline.endTime;
    // Without a probed end time the length is count over rate: 90 frames at 30 fps last 3 s.
    const double rate = media_.rate.value > 0.0 ? media_.rate.value : kPictureRate;
    return static_cast<double>(media_.frameCount) / rate;
}

std::string ClipSource::describe() const
{
    const char* kind = isStill() ? "still" : media_.source.kind == qprender::InputKind::Sequence ? "sequence" : "video";
    // The file's name: the window is narrow, and the folder is the user's own.
    const std::string name = std::filesystem::path(media_.source.path).filename().string();
    // The window and the screenshots show every pixel square; the file's own shape is said.
    const qprender::PixelAspect shape
        = qprender::scaledPixelAspect(media_.pixelAspect, media_.width, media_.height, width_, height_);
    return std::string(kind) + " " + name + " (" + std::to_string(width_) + "x" + std::to_string(height_)
        + (shape.square() ? "" : ", pixels " + shape.text() + " in the file, shown square")
        + (isStill() ? "" : ", " + std::to_string(media_.frameCount) + " frames at " + media_.rate.text + " fps") + ")";
}

}  // namespace qppreview
