// What the input is (still, numbered sequence or video) and what ffprobe says about it: size,
// frame rate and frame count. The ffmpeg input arguments are built here too, so that probing
// and decoding always read the input the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qprender {

enum class InputKind { Still, Sequence, Video };

// A name with a frame-number conversion is a sequence; a picture file extension a still;
// anything else a video.
InputKind classifyInput(const std::string& path);

// A frame rate as ffmpeg writes it ("10/1", "30000/1001") or a decimal the user gave.
struct FrameRate {
    std::string text;  // passed to ffmpeg unchanged
    double value = 0.0;  // frames per second; 0 when unknown
};
FrameRate frameRateFromText(const std::string& text);  // value 0 when not a positive rate
FrameRate frameRateFromNumber(double fps);

struct MediaInfo {
    InputKind kind = InputKind::Video;
    uint32_t width = 0, height = 0;
    FrameRate rate;  // of a video; a still's or sequence's is the caller's choice
    uint64_t frameCount = 0;  // 0 when ffprobe could not count
};

// ffmpeg arguments that open the input: "-f image2" for stills and sequences (so that a '%' in
// a still's name means nothing), and a "file:" prefix, so that a name that starts with '-' or
// looks like a URL is read as a plain file.
std::vector<std::string> inputArguments(
    const std::string& path, InputKind kind, const FrameRate& sequenceRate, double startSeconds);

// The "key=value" lines of ffprobe's default writer for the first video stream.
bool parseProbeReport(const std::string& report, MediaInfo* info, std::string* error);

// Runs ffprobe (counting packets, which is quick: nothing is decoded).
bool probeMedia(const std::string& path, const FrameRate& sequenceRate, MediaInfo* info, std::string* error);

}  // namespace qprender
