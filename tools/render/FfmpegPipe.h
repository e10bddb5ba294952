// Frames in and out through ffmpeg over pipes: the decoder writes raw RGBA frames (straight
// alpha, top row first) to our end of a pipe; the encoder reads raw frames from another and
// writes the PNG sequence, the PNG still or the video (VideoCodecs.h).
#pragma once

#include "ImageOps.h"
#include "MediaProbe.h"
#include "Subprocess.h"
#include "VideoCodecs.h"

#include <memory>
#include <string>
#include <vector>

namespace qprender {

struct DecodeRequest {
    InputSource source;
    // A video is resampled to it when its text is not empty; otherwise every frame comes once,
    // however unevenly the clip spaces them.
    FrameRate resampleRate;
    double seekSeconds = 0.0;  // on ffmpeg's -ss scale; 0: from the start
    double dropSeconds = 0.0;  // decoded time dropped after the seek (up to the frame asked for)
    uint64_t skipFrames = 0;  // frames decoded and dropped before the first one delivered
    uint32_t width = 0, height = 0;  // the frames' size; scaled when `scale` is set
    bool scale = false;
    uint64_t maxFrames = 0;  // 0: until the input ends
};

std::vector<std::string> decoderArguments(const DecodeRequest& request);

class FrameDecoder {
public:
    static std::unique_ptr<FrameDecoder> open(const DecodeRequest& request, std::string* error);

    enum class Result { Frame, End, Failed };
    // The next frame into `frame` (sized by the request).
    Result next(RgbaImage& frame);
    // Waits for ffmpeg; false with its message when it failed. A still or a sequence also fails
    // when ffmpeg reported an error (it skips a damaged picture and carries on); a video only
    // when ffmpeg failed, since decoders report damage they conceal (see lastMessage()).
    bool finish(std::string* error);
    // ffmpeg's last error message; empty when it said nothing.
    std::string lastMessage() const;

private:
    FrameDecoder(std::unique_ptr<Subprocess> process, uint32_t width, uint32_t height, bool messagesFail)
        : process_(std::move(process)), width_(width), height_(height), messagesFail_(messagesFail)
    {
    }
    std::unique_ptr<Subprocess> process_;
    uint32_t width_, height_;
    bool messagesFail_;
};

enum class EncodeKind { PngSequence, PngStill, Video };

struct EncodeRequest {
    EncodeKind kind = EncodeKind::PngSequence;
    std::string path;  // the file, or for a sequence its pattern, under the temporary name
    uint32_t width = 0, height = 0;
    FrameRate rate;
    PixelAspect pixelAspect;  // written into the file, so that anamorphic footage keeps its shape
    const VideoCodec* codec = nullptr;  // a video's
};

std::vector<std::string> encoderArguments(const EncodeRequest& request);

class FrameEncoder {
public:
    static std::unique_ptr<FrameEncoder> open(const EncodeRequest& request, std::string* error);

    // PNG and a video codec with alpha: straight RGBA, 4 bytes a pixel; a video codec without:
    // RGB, 3 bytes a pixel. Top row first.
    bool write(const std::vector<uint8_t>& pixels);
    // Ends the input and waits for ffmpeg to finish the file; false with ffmpeg's message when
    // it failed or reported an error.
    bool finish(std::string* error);

private:
    explicit FrameEncoder(std::unique_ptr<Subprocess> process) : process_(std::move(process)) { }
    std::unique_ptr<Subprocess> process_;
};

}  // namespace qprender
