// What the input is (still, numbered sequence or video) and what ffprobe says about it: size,
// frame rate and when each frame is shown. The ffmpeg input arguments are built here too, so
// that probing and decoding always read the input the same way.
#pragma once

#include "ClipTimeline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qprender {

enum class InputKind { Still, Sequence, Video };

// A name with one valid frame-number conversion is a sequence; a picture file extension a
// still, except an animated PNG, which is a clip; anything else a video.
InputKind classifyInput(const std::string& path);

// A frame rate as ffmpeg writes it ("10/1", "30000/1001") or a decimal the user gave.
struct FrameRate {
    std::string text;  // passed to ffmpeg unchanged
    double value = 0.0;  // frames per second; 0 when unknown
};
FrameRate frameRateFromText(const std::string& text);  // value 0 when not a positive rate
FrameRate frameRateFromNumber(double fps);

// How ffmpeg is to open the input.
struct InputSource {
    std::string path;
    InputKind kind = InputKind::Video;
    FrameRate sequenceRate;  // the rate a still or sequence is read at
    uint64_t sequenceStart = 0;  // the first frame number of a sequence
    std::string turnFilters;  // ffmpeg filters that turn the picture upright; empty: none
    std::string decoder;  // the decoder ffmpeg must use ("libvpx-vp9": VP9 with alpha); empty: its own
};

// The shape of one pixel, width to height: 4:3 for 1440x1080 shown as 16:9 (anamorphic HD).
struct PixelAspect {
    uint64_t width = 1, height = 1;
    bool square() const { return width == height; }
    std::string text() const { return std::to_string(width) + ":" + std::to_string(height); }
};
// "4:3" as ffprobe writes it; square for "0:1", "N/A" and anything else that is no shape.
PixelAspect pixelAspectFromText(const std::string& text);
// The pixel shape after a picture of `from` pixels is scaled to `to`, so that it is shown as
// wide as before (ffmpeg's scaler does the same).
PixelAspect scaledPixelAspect(PixelAspect aspect, uint64_t fromWidth, uint64_t fromHeight, uint64_t toWidth,
    uint64_t toHeight);

struct MediaInfo {
    InputSource source;
    uint32_t width = 0, height = 0;  // upright, after the display matrix's turn
    PixelAspect pixelAspect;  // of the upright picture
    FrameRate rate;  // of a video; a still's or sequence's is the caller's choice
    double containerStart = 0.0;  // where ffmpeg's -ss scale begins
    ClipTimeline timeline;
    uint64_t frameCount = 0;  // the timeline's frames
    uint64_t statedFrameCount = 0;  // what the container's header says it holds; 0 when it says nothing
    std::string note;  // what the user should know before the frames are read; empty: nothing
};

// ffmpeg arguments that open the input: "-f image2" for stills and sequences (so that a '%' in
// a still's name means nothing), and a "file:" prefix, so that a name that starts with '-' or
// looks like a URL is read as a plain file. seekSeconds > 0 seeks a sequence or video there.
std::vector<std::string> inputArguments(const InputSource& source, double seekSeconds);

// ffprobe's JSON report of the first video stream (size, rates, display matrix), the first
// frame's display matrix (a photo's EXIF orientation) and the container's start.
bool parseProbeReport(const std::string& report, MediaInfo* info, std::string* error);
// ffprobe's compact lines of the stream's packets ("pts_time=0.1|dts_time=0.1|duration_time=0.1|flags=K_"),
// after parseProbeReport: the timeline.
void parsePacketTimes(const std::string& lines, MediaInfo* info);

// Checks that the input is there (and a sequence has no gaps), then runs ffprobe, which reads
// every packet's timestamp without decoding anything.
bool probeMedia(const std::string& path, const FrameRate& sequenceRate, MediaInfo* info, std::string* error);

}  // namespace qprender
