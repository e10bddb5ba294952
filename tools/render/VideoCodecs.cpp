/*
 * Keeps one static table of video codecs, which the lookups by name and by container and the help
 * text all walk from the top. The order of its rows therefore decides both the defaults and the
 * order of the listing. The table is built on first use and never changed, so pointers and
 * references to its rows stay valid until the program ends.
 */
#include "VideoCodecs.h"

#include <cstdio>

namespace qprender {

const std::vector<VideoCodec>& videoCodecs()
{
    // The first codec of each container is its default.
    static const std::vector<VideoCodec> codecs = {
        {"h264", VideoContainer::Mp4, false, 2, "H.264, over black: small files to watch, share",
            {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}},
        {"prores-4444", VideoContainer::Mov, true, 1, "ProRes 4444 with alpha: editing, near lossless",
            {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-vendor", "apl0"}},
        {"hap", VideoContainer::Mov, false, 4, "HAP, no alpha: VJ hosts decode it on the GPU",
            {"-c:v", "hap", "-format", "hap"}},
        {"hap-alpha", VideoContainer::Mov, true, 4, "HAP with alpha: keyed clips for VJ hosts",
            {"-c:v", "hap", "-format", "hap_alpha"}},
        {"hap-q", VideoContainer::Mov, false, 4, "HAP Q, no alpha: higher quality, twice the size",
            {"-c:v", "hap", "-format", "hap_q"}},
        {"qtrle", VideoContainer::Mov, true, 1, "QuickTime Animation: lossless with alpha, large",
            {"-c:v", "qtrle", "-pix_fmt", "argb"}},
        {"vp9", VideoContainer::WebM, true, 1, "VP9 with alpha: small keyed clips for browsers",
            {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-crf", "18", "-b:v", "0", "-row-mt", "1"}},
    };
    return codecs;
}

// The name must match exactly, including case: "hap-q" is found, "HAP-Q" gives nullptr.
const VideoCodec* findVideoCodec(const std::string& name)
{
    for (const VideoCodec& codec : videoCodecs())
        if (name == codec.name)
            return &codec;
    return nullptr;
}

const VideoCodec& defaultVideoCodec(VideoContainer container)
{
    // For Mov this stops at prores-4444, although other .mov codecs follow it.
    for (const VideoCodec& codec : videoCodecs())
        if (codec.container == container)
            return codec;
    // Every container now has a row, so this is reached only by a new one without a codec; it then
    // gets h264.
    return videoCodecs().front();
}

const char* containerExtension(VideoContainer container)
{
    switch (container) {
    case VideoContainer::Mov:
        return ".mov";
    case VideoContainer::WebM:
        return ".webm";
    default:
        return ".mp4";
    }
}

// Steps over the dot, so ".webm" gives "webm"; the result points into a string literal and needs
// no freeing.
const char* containerFormat(VideoContainer container) { return containerExtension(container) + 1; }

std::string describeVideoCodecs()
{
    std::string text;
    for (const VideoCodec& codec : videoCodecs()) {
        char line[160];
        // The empty string padded to 23 makes the indent, and the name and extension are padded
        // into columns. A line beyond 159 characters would be cut and lose its line break.
        std::snprintf(
            line, sizeof line, "%23s%-13s%-7s%s\n", "", codec.name, containerExtension(codec.container), codec.purpose);
        text += line;
    }
    return text;
}

}  // namespace qprender
