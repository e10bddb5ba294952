#include "FfmpegPipe.h"

#include <cstdio>

namespace qprender {

namespace {

// -nostdin matters for the encoder: its standard input carries frames, which ffmpeg must not read
// as key commands.
std::vector<std::string> ffmpegCommand() { return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"}; }

std::string sizeText(uint32_t width, uint32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// ffmpeg's last two messages, without repeat counts: the cause often comes a line before the
// last ("Could not write header ...: No space left on device", "Error initializing output ...").
std::string lastMessage(const std::string& text)
{
    std::vector<std::string> kept;
    size_t end = text.size();
    // Walks backwards a line at a time; `end` is where the unread text stops. For "a\nb\n" the
    // passes see an empty line, then "b", then "a", and the empty one is not kept.
    while (end > 0 && kept.size() < 2) {
        const size_t start = text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        end = start == std::string::npos ? 0 : start;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '-'))
            line.pop_back();
        // A line of nothing but spaces, dashes or a carriage return is empty by now, finds no
        // character here and is skipped.
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.find("Last message repeated") == std::string::npos)
            kept.insert(kept.begin(), line.substr(first));
    }
    return kept.empty() ? std::string() : kept.size() == 1 ? kept[0] : kept[0] + "; " + kept[1];
}

// The exit status and what ffmpeg said decide together: it ends with status 0 after failing to
// write a video's trailer on a full disk, and at -loglevel error says nothing unless it failed.
bool finishProcess(Subprocess& process, const char* what, bool messagesFail, std::string* error)
{
    const int status = process.wait();
    const std::string said = lastMessage(process.keptErrors());
    if (status == 0 && (said.empty() || !messagesFail))
        return true;
    // `error` may be null. The exit status is named only when ffmpeg said nothing.
    if (error)
        *error = std::string("ffmpeg ") + what + " failed"
            + (said.empty() ? " (exit status " + std::to_string(status) + ")" : ": " + said);
    return false;
}

}  // namespace

std::vector<std::string> decoderArguments(const DecodeRequest& request)
{
    std::vector<std::string> args = ffmpegCommand();
    // The picture is turned upright by the probe's filters, the same in every ffmpeg.
    args.push_back("-noautorotate");
    const std::vector<std::string> input = inputArguments(request.source, request.seekSeconds);
    args.insert(args.end(), input.begin(), input.end());
    // The stream the probe measured: ffmpeg would pick the largest of several on its own.
    args.insert(args.end(), {"-map", "0:v:0"});
    std::string filters = request.source.turnFilters;
    const bool resample = request.source.kind == InputKind::Video && !request.resampleRate.text.empty();
    if (request.skipFrames > 0)
        filters += (filters.empty() ? "" : ",") + std::string("trim=start_frame=") + std::to_string(request.skipFrames);
    if (request.dropSeconds > 0.0) {
        char drop[96];
        // The rate conversion then sees the times it would after a seek to the start itself.
        std::snprintf(drop, sizeof drop, resample ? "trim=start=%.6f,setpts=PTS-%.6f/TB" : "trim=start=%.6f",
            request.dropSeconds, request.dropSeconds);
        filters += (filters.empty() ? "" : ",") + std::string(drop);
    }
    if (request.scale)
        filters += (filters.empty() ? "scale=" : ",scale=") + std::to_string(request.width) + ":"
            + std::to_string(request.height);
    if (resample)
        filters += (filters.empty() ? "fps=" : ",fps=") + request.resampleRate.text;
    if (!filters.empty())
        args.insert(args.end(), {"-vf", filters});
    // Raw output is otherwise made constant-rate, repeating frames to fill uneven gaps.
    if (!resample)
        args.insert(args.end(), {"-fps_mode", "passthrough"});
    if (request.maxFrames > 0)
        args.insert(args.end(), {"-frames:v", std::to_string(request.maxFrames)});
    args.insert(args.end(), {"-an", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    return args;
}

std::unique_ptr<FrameDecoder> FrameDecoder::open(const DecodeRequest& request, std::string* error)
{
    auto process = Subprocess::start(decoderArguments(request), Subprocess::Stream::Closed, Subprocess::Stream::Piped,
        error, Subprocess::Errors::Kept);
    if (!process)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<FrameDecoder>(
        new FrameDecoder(std::move(process), request.width, request.height, request.source.kind != InputKind::Video));
}

FrameDecoder::Result FrameDecoder::next(RgbaImage& frame)
{
    frame.width = width_;
    frame.height = height_;
    frame.pixels.resize(frame.byteCount());
    // The pipe carries no frame headers. Without `scale`, the request's size must be the source's
    // own, or each read would cut the stream in the wrong place.
    switch (process_->readExactly(frame.pixels.data(), frame.pixels.size())) {
    case Subprocess::ReadResult::Complete:
        return Result::Frame;
    case Subprocess::ReadResult::EndOfStream:
        return Result::End;
    default:
        return Result::Failed;
    }
}

bool FrameDecoder::finish(std::string* error) { return finishProcess(*process_, "decoding", messagesFail_, error); }

// The qualified name picks the free function; a plain lastMessage would find this member.
std::string FrameDecoder::lastMessage() const { return qprender::lastMessage(process_->keptErrors()); }

std::vector<std::string> encoderArguments(const EncodeRequest& request)
{
    std::vector<std::string> args = ffmpegCommand();
    const bool opaque = request.kind == EncodeKind::Video && !request.codec->holdsAlpha;
    args.insert(args.end(),
        {"-f", "rawvideo", "-pix_fmt", opaque ? "rgb24" : "rgba", "-video_size",
            sizeText(request.width, request.height), "-framerate", request.rate.text, "-i", "pipe:0"});
    // Raw frames carry no pixel shape: it is set on them (a PNG's pHYs, the video's aspect).
    const std::string shape = request.pixelAspect.square()
        ? std::string()
        : "setsar=" + std::to_string(request.pixelAspect.width) + "/" + std::to_string(request.pixelAspect.height);
    switch (request.kind) {
    case EncodeKind::Video: {
        // Sides the codec cannot take (odd ones in yuv420p, HAP's not in fours) are padded
        // rather than refused: black, or transparent where the codec holds alpha.
        std::string filters;
        if (request.codec->sideMultiple > 1) {
            const std::string multiple = std::to_string(request.codec->sideMultiple);
            filters = "pad=ceil(iw/" + multiple + ")*" + multiple + ":ceil(ih/" + multiple + ")*" + multiple;
            if (request.codec->holdsAlpha)
                filters += ":color=black@0";
        }
        if (!shape.empty())
            filters += (filters.empty() ? "" : ",") + shape;
        if (!filters.empty())
            args.insert(args.end(), {"-vf", filters});
        args.insert(args.end(), request.codec->encoder.begin(), request.codec->encoder.end());
        args.insert(args.end(), {"-f", containerFormat(request.codec->container)});
        break;
    }
    case EncodeKind::PngStill:
        if (!shape.empty())
            args.insert(args.end(), {"-vf", shape});
        args.insert(args.end(), {"-frames:v", "1", "-c:v", "png", "-pix_fmt", "rgba", "-update", "1", "-f", "image2"});
        break;
    case EncodeKind::PngSequence:
        if (!shape.empty())
            args.insert(args.end(), {"-vf", shape});
        args.insert(args.end(), {"-c:v", "png", "-pix_fmt", "rgba", "-start_number", "0", "-f", "image2"});
        break;
    }
    args.insert(args.end(), {"-y", "file:" + request.path});
    return args;
}

std::unique_ptr<FrameEncoder> FrameEncoder::open(const EncodeRequest& request, std::string* error)
{
    auto process = Subprocess::start(encoderArguments(request), Subprocess::Stream::Piped, Subprocess::Stream::Closed,
        error, Subprocess::Errors::Kept);
    if (!process)
        return nullptr;
    return std::unique_ptr<FrameEncoder>(new FrameEncoder(std::move(process)));
}

bool FrameEncoder::write(const std::vector<uint8_t>& pixels)
{
    // ffmpeg splits the stream by byte count alone, so a buffer of the wrong size would shift the
    // frames after it.
    return process_->writeAll(pixels.data(), pixels.size());
}

bool FrameEncoder::finish(std::string* error)
{
    // The end of input tells ffmpeg to finish the file. Waiting first would hang, each side
    // waiting for the other.
    process_->closeInput();
    return finishProcess(*process_, "encoding", true, error);
}

}  // namespace qprender
