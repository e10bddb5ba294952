// A video file, a still or a numbered PNG sequence, probed and decoded by the renderer's media
// reading (ffprobe, then ffmpeg over a pipe), so that the preview sees exactly the frames and
// frame times qp-render sees. A still is one frame shown for ever at 30 frames a second.
#pragma once

#include "FfmpegPipe.h"
#include "FrameSource.h"
#include "MediaProbe.h"

#include <memory>

namespace qppreview {

class ClipSource : public FrameSource {
public:
    // width/height 0: the file's own size; otherwise frames are scaled to it.
    static std::unique_ptr<ClipSource> open(
        const std::string& path, uint32_t width, uint32_t height, std::string* error);

    Read next(qprender::RgbaImage& frame, double* seconds) override;
    bool restart(std::string* error) override;
    bool canRestart() const override { return true; }
    double duration() const override;
    std::string describe() const override;

    bool isStill() const { return media_.source.kind == qprender::InputKind::Still; }
    // What the clean-plate key decodes the whole clip with, and how many frames it has.
    const qprender::DecodeRequest& decodeRequest() const { return decode_; }
    uint64_t frameCount() const { return media_.frameCount; }
    // What the probe found that the user should know (frames of mixed sizes); empty: nothing.
    const std::string& note() const { return media_.note; }

private:
    ClipSource() = default;

    qprender::MediaInfo media_;
    qprender::DecodeRequest decode_;
    std::unique_ptr<qprender::FrameDecoder> decoder_;
    qprender::RgbaImage still_;
    uint64_t delivered_ = 0;  // frames since the last restart
    bool ended_ = false;  // the decoder reached the end of the clip
};

}  // namespace qppreview
