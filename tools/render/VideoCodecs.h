// The video files qp-render writes: each codec's container, whether it holds alpha, the sides
// it takes, and the ffmpeg encoder settings. One table, which --codec, the help text, the
// encoder and the checks before rendering all read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qprender {

enum class VideoContainer { Mp4, Mov, WebM };

struct VideoCodec {
    const char* name;  // as --codec takes it
    VideoContainer container;
    bool holdsAlpha;  // straight alpha, as the PNGs have it; otherwise the picture over black
    uint32_t sideMultiple;  // each side is padded up to a multiple of this
    const char* purpose;  // what it is for, in the help
    std::vector<std::string> encoder;  // ffmpeg's output options
};

const std::vector<VideoCodec>& videoCodecs();
// nullptr when there is no codec of that name.
const VideoCodec* findVideoCodec(const std::string& name);
// What a container is written with when --codec is not given.
const VideoCodec& defaultVideoCodec(VideoContainer container);
// ".mp4", ".mov", ".webm".
const char* containerExtension(VideoContainer container);
// ffmpeg's name of the container: "mp4", "mov", "webm".
const char* containerFormat(VideoContainer container);
// One line a codec for --help, in the column of the options' text: "hap-alpha    .mov   ...".
std::string describeVideoCodecs();

}  // namespace qprender
