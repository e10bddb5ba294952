#include "MediaProbe.h"

#include "FramePattern.h"
#include "Subprocess.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace qprender {

namespace {

std::string lowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool parseUnsigned(const std::string& text, uint64_t* value)
{
    if (text.empty() || text.size() > 18)
        return false;
    uint64_t parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        parsed = parsed * 10 + static_cast<uint64_t>(c - '0');
    }
    *value = parsed;
    return true;
}

}  // namespace

InputKind classifyInput(const std::string& path)
{
    if (looksLikeFramePattern(baseName(path)))
        return InputKind::Sequence;
    static const char* const kStillExtensions[] = {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "webp", "tga"};
    const std::string extension = lowerExtension(path);
    for (const char* still : kStillExtensions)
        if (extension == still)
            return InputKind::Still;
    return InputKind::Video;
}

FrameRate frameRateFromText(const std::string& text)
{
    FrameRate rate;
    const size_t slash = text.find('/');
    uint64_t numerator = 0, denominator = 1;
    if (slash == std::string::npos
            ? !parseUnsigned(text, &numerator)
            : !parseUnsigned(text.substr(0, slash), &numerator) || !parseUnsigned(text.substr(slash + 1), &denominator))
        return rate;
    if (numerator == 0 || denominator == 0)
        return rate;
    rate.text = text;
    rate.value = static_cast<double>(numerator) / static_cast<double>(denominator);
    return rate;
}

FrameRate frameRateFromNumber(double fps)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", fps);
    return FrameRate{text, fps};
}

std::vector<std::string> inputArguments(
    const std::string& path, InputKind kind, const FrameRate& sequenceRate, double startSeconds)
{
    std::vector<std::string> args;
    if (startSeconds > 0.0 && kind != InputKind::Still) {
        char start[32];
        std::snprintf(start, sizeof start, "%.6f", startSeconds);
        args.insert(args.end(), {"-ss", start});
    }
    if (kind == InputKind::Still)
        args.insert(args.end(), {"-f", "image2", "-pattern_type", "none"});
    if (kind == InputKind::Sequence)
        args.insert(args.end(), {"-f", "image2", "-pattern_type", "sequence", "-framerate", sequenceRate.text});
    args.insert(args.end(), {"-i", "file:" + path});
    return args;
}

bool parseProbeReport(const std::string& report, MediaInfo* info, std::string* error)
{
    std::istringstream lines(report);
    std::string line;
    uint64_t width = 0, height = 0, packets = 0;
    FrameRate average, base;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "width")
            parseUnsigned(value, &width);
        else if (key == "height")
            parseUnsigned(value, &height);
        else if (key == "avg_frame_rate")
            average = frameRateFromText(value);
        else if (key == "r_frame_rate")
            base = frameRateFromText(value);
        else if (key == "nb_read_packets")
            parseUnsigned(value, &packets);
    }
    if (width == 0 || height == 0 || width > 65535 || height > 65535) {
        if (error)
            *error = "no video stream with a picture size";
        return false;
    }
    info->width = static_cast<uint32_t>(width);
    info->height = static_cast<uint32_t>(height);
    info->rate = average.value > 0.0 ? average : base;
    info->frameCount = packets;
    return true;
}

bool probeMedia(const std::string& path, const FrameRate& sequenceRate, MediaInfo* info, std::string* error)
{
    info->kind = classifyInput(path);
    if (info->kind != InputKind::Sequence) {
        struct stat status { };
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            *error = "no such file: " + path;
            return false;
        }
    }
    std::vector<std::string> argv
        = {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
            "stream=width,height,avg_frame_rate,r_frame_rate,nb_read_packets", "-of", "default=noprint_wrappers=1"};
    const std::vector<std::string> input = inputArguments(path, info->kind, sequenceRate, 0.0);
    argv.insert(argv.end(), input.begin(), input.end());
    std::string spawnError;
    auto probe = Subprocess::start(argv, Subprocess::Stream::Closed, Subprocess::Stream::Piped, &spawnError);
    if (!probe) {
        *error = spawnError + " (ffprobe comes with the Debian package ffmpeg)";
        return false;
    }
    const std::string report = probe->readAll();
    const int status = probe->wait();
    std::string parseError;
    if (status != 0 || !parseProbeReport(report, info, &parseError)) {
        *error = "ffprobe cannot read " + path + (parseError.empty() ? "" : ": " + parseError);
        return false;
    }
    if (info->kind != InputKind::Video)
        info->rate = sequenceRate;
    return true;
}

}  // namespace qprender
