/*
 * Turns an input path into a MediaInfo: what kind of input it is, its shown size, pixel shape,
 * rate and timeline. probeMedia leads: it classifies the path, checks that the input can be
 * opened, then runs ffprobe twice. parseProbeReport reads the first run's JSON, and
 * parsePacketTimes the second run's packet lines. The order matters, because packet times are
 * worked out from the rate and container start that the report left in the MediaInfo. Both runs
 * name the input through inputArguments, which needs the kind and sequence start settled
 * beforehand.
 */
#include "MediaProbe.h"

#include "DisplayMatrix.h"
#include "FileNames.h"
#include "FramePattern.h"
#include "NumberParsing.h"
#include "PngChunks.h"
#include "SequenceFiles.h"
#include "Subprocess.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string_view>

namespace qprender {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// ffprobe writes numbers as strings; a missing or "N/A" one is nothing.
std::optional<double> numberField(const json& object, const char* key)
{
    // find() on a value that is not an object gives end(), so a report of an unexpected shape
    // reads as a missing field and does not throw.
    const auto field = object.find(key);
    if (field == object.end())
        return std::nullopt;
    // ffprobe's JSON has width and height as numbers but nb_frames and start_time as strings, so
    // both forms are taken.
    if (field->is_number())
        return field->get<double>();
    return field->is_string() ? parseFiniteNumber(field->get<std::string>()) : std::nullopt;
}

std::string textField(const json& object, const char* key)
{
    const auto field = object.find(key);
    // A missing field and one of another type both give empty text, so callers need a single test.
    return field != object.end() && field->is_string() ? field->get<std::string>() : std::string();
}

// The display matrix among a stream's or a frame's side data; empty when there is none.
std::string displayMatrixText(const json& object)
{
    const auto list = object.find("side_data_list");
    if (list == object.end() || !list->is_array())
        return {};
    // Side data of other kinds has no such field and is passed over; the first entry with a matrix
    // wins.
    for (const json& item : *list)
        if (item.is_object() && !textField(item, "displaymatrix").empty())
            return textField(item, "displaymatrix");
    return {};
}

// ffmpeg's own VP8 and VP9 decoders drop the alpha that WebM carries beside the picture; libvpx's
// keep it.
std::string alphaKeepingDecoder(const json& stream)
{
    const auto tags = stream.find("tags");
    bool alpha = false;
    if (tags != stream.end() && tags->is_object())
        for (const auto& [key, value] : tags->items())
            if ((key == "alpha_mode" || key == "ALPHA_MODE") && value.is_string() && value.get<std::string>() == "1")
                alpha = true;
    const std::string codec = textField(stream, "codec_name");
    // Empty leaves the choice of decoder to ffmpeg: inputArguments then writes no -c:v.
    if (!alpha || (codec != "vp8" && codec != "vp9"))
        return {};
    return codec == "vp8" ? "libvpx" : "libvpx-vp9";
}

bool checkInputIsThere(
    const std::string& path, InputKind kind, uint64_t* sequenceStart, std::string* error, std::string* note)
{
    // A sequence's path is a pattern and not a file on disk, so it must branch off before the file
    // tests below.
    if (kind == InputKind::Sequence)
        return findSequenceStart(path, sequenceStart, error, note);
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    if (fs::is_directory(status)) {
        *error = "the input " + path + " is a folder; for a PNG sequence give its file names, such as " + path
            + (path.back() == '/' ? "" : "/") + "%04d.png";
        return false;
    }
    // This has to come before the regular-file test: status() fails on a loop, and the path would
    // then be reported as "no such file".
    if (isSymbolicLinkLoop(path)) {
        *error = "the input " + path + " is a loop of symbolic links (following them never ends at a file)";
        return false;
    }
    // Something that exists but is neither a folder nor a regular file, such as a device or a
    // named pipe, is refused here too.
    if (!fs::is_regular_file(status)) {
        *error = (fs::exists(status) ? "not a file: " : "no such file: ") + path;
        return false;
    }
    // ffprobe would only say it found no video stream.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // status() can succeed on a file the user may not read; only opening it shows that, with the
    // reason in errno.
    if (!file) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

}  // namespace

InputKind classifyInput(const std::string& path)
{
    // The pattern is tested before the extension, since "shot%04d.png" would otherwise pass for a
    // still.
    if (parseFramePattern(fs::path(path).filename().string()))
        return InputKind::Sequence;
    static const char* const kStillExtensions[] = {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "webp", "tga"};
    const std::string extension = lowerExtension(path);
    // An APNG read as a still would give its first frame only.
    if (extension == "png" && readPngChunks(path).animated)
        return InputKind::Video;
    for (const char* still : kStillExtensions)
        if (extension == still)
            return InputKind::Still;
    // Any other extension, or none, counts as a video, and ffprobe decides whether it can be read.
    return InputKind::Video;
}

FrameRate frameRateFromText(const std::string& text)
{
    FrameRate rate;
    const size_t slash = text.find('/');
    // Without a slash, substr(0, npos) is the whole text, so "25" is read as 25 over 1.
    const auto numerator = parseWholeNumber(text.substr(0, slash));
    const auto denominator
        = slash == std::string::npos ? std::optional<uint64_t>(1) : parseWholeNumber(text.substr(slash + 1));
    // ffprobe writes "0/0" for a rate it does not know; that returns the FrameRate as constructed,
    // and parseProbeReport then tries its second field.
    if (!numerator || !denominator || *numerator == 0 || *denominator == 0)
        return rate;
    // The text keeps the exact fraction for ffmpeg's arguments, while value is a rounded double:
    // "30000/1001" is about 29.97003.
    rate.text = text;
    rate.value = static_cast<double>(*numerator) / static_cast<double>(*denominator);
    return rate;
}

FrameRate frameRateFromNumber(double fps)
{
    char text[32];
    // Nine significant digits go into the text, while value keeps the full double: 30000.0 / 1001
    // becomes "29.97003".
    std::snprintf(text, sizeof text, "%.9g", fps);
    return FrameRate{text, fps};
}

namespace {

// Brings a ratio to lowest terms: 1920 and 1080 share 120 and give 16:9. A zero on either side
// gives the default PixelAspect.
PixelAspect reduced(uint64_t width, uint64_t height)
{
    const uint64_t divisor = std::gcd(width, height);
    if (width == 0 || height == 0 || divisor == 0)
        return {};
    return {width / divisor, height / divisor};
}

}  // namespace

PixelAspect pixelAspectFromText(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return {};
    const auto width = parseWholeNumber(text.substr(0, colon)), height = parseWholeNumber(text.substr(colon + 1));
    // "0:1", ffprobe's form for an unknown aspect, ends here. The upper limit is what the overflow
    // bound in scaledPixelAspect rests on.
    if (!width || !height || *width == 0 || *height == 0 || *width > 1000000 || *height > 1000000)
        return {};
    return reduced(*width, *height);
}

// Finds the pixel shape that keeps the picture's shown proportions after scaling. Square pixels
// taken from 1920x1080 to 1280x1080 give 3:2 across and 1:1 down, so each new pixel is 3:2.
PixelAspect scaledPixelAspect(
    PixelAspect aspect, uint64_t fromWidth, uint64_t fromHeight, uint64_t toWidth, uint64_t toHeight)
{
    // Each factor stays below 2^40 (sides up to 16384, aspects reduced below 10^6): no overflow.
    const PixelAspect across = reduced(aspect.width * fromWidth, toWidth);
    const PixelAspect down = reduced(aspect.height * fromHeight, toHeight);
    // Dividing across by down is a cross multiplication; both were reduced first to keep these
    // products small.
    return reduced(across.width * down.height, across.height * down.width);
}

// Everything here stands before -i, because ffmpeg applies options to the file that follows them.
std::vector<std::string> inputArguments(const InputSource& source, double seekSeconds)
{
    std::vector<std::string> args;
    // A still has a single picture, so there is nothing to seek to; a seek of 0 writes no option.
    if (seekSeconds > 0.0 && source.kind != InputKind::Still) {
        char start[32];
        std::snprintf(start, sizeof start, "%.6f", seekSeconds);
        args.insert(args.end(), {"-ss", start});
    }
    // Pattern type "none" makes image2 take a '%' in the name literally.
    if (source.kind == InputKind::Still)
        args.insert(args.end(), {"-f", "image2", "-pattern_type", "none"});
    // The numbering starts at the frame checkInputIsThere found. The rate has to be given, as
    // numbered pictures carry no timing.
    if (source.kind == InputKind::Sequence)
        args.insert(args.end(),
            {"-f", "image2", "-pattern_type", "sequence", "-start_number", std::to_string(source.sequenceStart),
                "-framerate", source.sequenceRate.text});
    // After -i the same -c:v would choose an encoder for the output.
    if (!source.decoder.empty())
        args.insert(args.end(), {"-c:v", source.decoder});
    if (source.kind == InputKind::Sequence) {
        const fs::path path(source.path);
        // The "file:" prefix keeps a name with a colon from being read as a protocol. The folder
        // goes in apart from the file name, so that only its '%' signs are doubled.
        args.insert(args.end(), {"-i", "file:" + sequencePath(path.parent_path().string(), path.filename().string())});
    } else {
        args.insert(args.end(), {"-i", "file:" + source.path});
    }
    return args;
}

bool parseProbeReport(const std::string& report, MediaInfo* info, std::string* error)
{
    // With exceptions off, text that is not JSON gives a discarded value, which fails is_object()
    // below and ends in the ordinary error message.
    const json probe = json::parse(report, nullptr, false);
    const json* stream = nullptr;
    if (probe.is_object() && probe.contains("streams") && probe["streams"].is_array() && !probe["streams"].empty())
        stream = &probe["streams"][0];
    const double width = stream ? numberField(*stream, "width").value_or(0) : 0;
    const double height = stream ? numberField(*stream, "height").value_or(0) : 0;
    // A missing stream has left both sides at 0, so this test covers it too, and stream is not
    // null from here on.
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
        *error = "no video stream with a picture size";
        return false;
    }
    // The stream's matrix (a clip's rotation tag), else the first frame's (a photo's orientation).
    std::string matrix = displayMatrixText(*stream);
    if (matrix.empty() && probe.contains("frames") && probe["frames"].is_array() && !probe["frames"].empty())
        matrix = displayMatrixText(probe["frames"][0]);
    // MediaInfo describes the picture as shown, after the turn. A clip stored as 1920x1080 whose
    // turn swaps the sides becomes 1080x1920, and a pixel aspect of 4:3 becomes 3:4.
    const PictureTurn turn = turnFromDisplayMatrix(matrix);
    info->source.turnFilters = turn.filters;
    info->width = static_cast<uint32_t>(turn.swapsSides ? height : width);
    info->height = static_cast<uint32_t>(turn.swapsSides ? width : height);
    const PixelAspect stored = pixelAspectFromText(textField(*stream, "sample_aspect_ratio"));
    info->pixelAspect = turn.swapsSides ? PixelAspect{stored.height, stored.width} : stored;
    info->source.decoder = alphaKeepingDecoder(*stream);
    const FrameRate average = frameRateFromText(textField(*stream, "avg_frame_rate"));
    // The average can be unknown when the stream still states a base rate, so that one is the
    // fallback.
    info->rate = average.value > 0.0 ? average : frameRateFromText(textField(*stream, "r_frame_rate"));
    // parsePacketTimes subtracts this from every time; a container that states no start counts as
    // starting at 0.
    info->containerStart = probe.contains("format") ? numberField(probe["format"], "start_time").value_or(0.0) : 0.0;
    const double stated = numberField(*stream, "nb_frames").value_or(0.0);
    // The range is checked before the cast, since converting a double that does not fit is
    // undefined. 0 stands for no stated count.
    info->statedFrameCount = stated >= 1.0 && stated < 1e15 ? static_cast<uint64_t>(stated) : 0;
    return true;
}

// Builds the timeline from lines such as
// "pts_time=0.080000|dts_time=0.000000|duration_time=0.040000|flags=K__". The rate and
// containerStart in info must already be set, as parseProbeReport does.
void parsePacketTimes(const std::string& lines, MediaInfo* info)
{
    struct PacketTimes {
        double pts, dts;
        bool keyframe;
    };
    std::vector<PacketTimes> packets;
    double lastDuration = 0.0;
    size_t lineStart = 0;
    while (lineStart < lines.size()) {
        size_t lineEnd = lines.find('\n', lineStart);
        // The last line may lack its line break and is still read.
        if (lineEnd == std::string::npos)
            lineEnd = lines.size();
        const std::string_view line(lines.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.empty())
            continue;
        // ffprobe writes "N/A" for a time the packet does not carry: NaN here.
        double pts = NAN, dts = NAN, duration = 0.0;
        bool keyframe = false;
        size_t fieldStart = 0;
        while (fieldStart <= line.size()) {
            // Without another '|', find() gives npos and min() turns it into the line's end;
            // fieldStart then lands one past it, which ends the loop.
            const size_t fieldEnd = std::min(line.find('|', fieldStart), line.size());
            const std::string_view field = line.substr(fieldStart, fieldEnd - fieldStart);
            fieldStart = fieldEnd + 1;
            const size_t equals = field.find('=');
            if (equals == std::string_view::npos)
                continue;
            const std::string_view key = field.substr(0, equals);
            if (key == "flags") {
                keyframe = field.substr(equals + 1).find('K') != std::string_view::npos;
                continue;
            }
            // The time stays NaN when it cannot be parsed, so that a missing time is never
            // mistaken for 0.
            const double value = parseFiniteNumber(field.substr(equals + 1)).value_or(NAN);
            if (key == "pts_time")
                pts = value;
            else if (key == "dts_time")
                dts = value;
            else if (key == "duration_time")
                duration = value;
        }
        packets.push_back({pts, dts, keyframe});
        lastDuration = std::isnan(duration) ? 0.0 : duration;
    }
    // An MPEG program stream gives a presentation time to some packets only. Its frames are then
    // shown at their decoding times, in another order, delayed by the B-frames' reordering,
    // which the earliest times of each kind show.
    bool presentationTimes = true, decodingTimes = true;
    // Starting at infinity lets isfinite() tell below whether any packet had a presentation time
    // at all.
    double firstPts = INFINITY, firstDts = INFINITY;
    for (const PacketTimes& packet : packets) {
        presentationTimes = presentationTimes && !std::isnan(packet.pts);
        decodingTimes = decodingTimes && !std::isnan(packet.dts);
        if (!std::isnan(packet.pts))
            firstPts = std::min(firstPts, packet.pts);
        if (!std::isnan(packet.dts))
            firstDts = std::min(firstDts, packet.dts);
    }
    const bool delayedDecodingTimes = !presentationTimes && decodingTimes && std::isfinite(firstPts);
    // With earliest times of 0.08 for presentation and 0 for decoding, the delay is 0.08, and a
    // packet decoded at 0.04 is shown at 0.12. The delay is never negative, so frames do not move
    // before their decoding time.
    const double reorderDelay = delayedDecodingTimes ? std::max(0.0, firstPts - firstDts) : 0.0;
    std::vector<double> times, keyframes;
    for (const PacketTimes& packet : packets) {
        // Streams without timestamps are taken as evenly spaced at their own rate.
        const double evenTime = info->rate.value > 0.0 ? static_cast<double>(times.size()) / info->rate.value : 0.0;
        const double time = delayedDecodingTimes ? packet.dts + reorderDelay
            : !std::isnan(packet.pts)            ? packet.pts
            : !std::isnan(packet.dts)            ? packet.dts
                                                 : evenTime;
        // Times on ffmpeg's -ss scale, which counts from the container's start.
        times.push_back(time - info->containerStart);
        // A keyframe without a presentation time of its own is left out, since its time here comes
        // from decoding order or even spacing.
        if (packet.keyframe && !std::isnan(packet.pts))
            keyframes.push_back(time - info->containerStart);
    }
    // Without a stated duration the last frame lasts one frame of the stream's rate, 0.04 s at 25.
    if (lastDuration <= 0.0 && info->rate.value > 0.0)
        lastDuration = 1.0 / info->rate.value;
    info->timeline = timelineFromTimestamps(std::move(times), lastDuration);
    // One packet without a presentation time is enough to turn this off for the whole clip.
    info->timeline.seekByTime = presentationTimes;
    // Packets arrive in decoding order, so the keyframe times are not sure to be ascending.
    std::sort(keyframes.begin(), keyframes.end());
    // seekOrigin is known only once the timeline has been built, so the keyframes are shifted to
    // it afterwards.
    for (double& keyframe : keyframes)
        info->timeline.keyframeTimes.push_back(keyframe - info->timeline.seekOrigin);
    info->frameCount = info->timeline.frameCount();
}

namespace {

// ffprobe's report on the input with these options; false with a message when it failed.
bool runProbe(const InputSource& source, std::vector<std::string> options, std::string* report, std::string* error)
{
    // v:0 limits ffprobe to the first video stream, so the report's streams[0] and the packet
    // lines concern the same stream.
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "v:0"};
    argv.insert(argv.end(), options.begin(), options.end());
    InputSource probed = source;
    probed.decoder.clear();  // ffprobe reads packets and the first frame with ffmpeg's own decoders
    const std::vector<std::string> input = inputArguments(probed, 0.0);
    argv.insert(argv.end(), input.begin(), input.end());
    std::string spawnError;
    auto probe = Subprocess::start(argv, Subprocess::Stream::Closed, Subprocess::Stream::Piped, &spawnError);
    if (!probe) {
        *error = spawnError + " (ffprobe comes with the Debian package ffmpeg)";
        return false;
    }
    *report = probe->readAll();
    // The output is read to its end before waiting: ffprobe blocks on a full pipe, and waiting for
    // its exit first could hang both.
    if (probe->wait() != 0) {
        *error = "ffprobe cannot read " + source.path;
        return false;
    }
    return true;
}

}  // namespace

bool probeMedia(const std::string& path, const FrameRate& sequenceRate, MediaInfo* info, std::string* error)
{
    // The source is filled in before the first run, since inputArguments picks its options by kind
    // and reads the sequence's start and rate.
    info->source.path = path;
    info->source.kind = classifyInput(path);
    info->source.sequenceRate = sequenceRate;
    if (!checkInputIsThere(path, info->source.kind, &info->source.sequenceStart, error, &info->note))
        return false;
    std::string report, parseError;
    // "%+#1" stops ffprobe after one packet, so that asking for frame side data does not decode
    // the whole clip.
    if (!runProbe(info->source,
            {"-read_intervals", "%+#1", "-show_entries",
                "stream=codec_name,width,height,sample_aspect_ratio,avg_frame_rate,r_frame_rate,nb_frames:stream_tags="
                "alpha_mode:"
                "stream_side_data=displaymatrix:frame=:frame_side_data=displaymatrix:format=start_time",
                "-of", "json"},
            &report, error))
        return false;
    if (!parseProbeReport(report, info, &parseError)) {
        *error = "ffprobe cannot read " + path + ": " + parseError;
        return false;
    }
    // One line a packet, read without decoding: a long clip's packets stay a few bytes each.
    if (!runProbe(info->source, {"-show_entries", "packet=pts_time,dts_time,duration_time,flags", "-of", "compact=p=0"},
            &report, error))
        return false;
    // Must follow parseProbeReport, whose rate and container start it uses.
    parsePacketTimes(report, info);
    // Stills and sequences take the caller's rate, set only now because parsePacketTimes has just
    // worked with the probed one.
    if (info->source.kind != InputKind::Video)
        info->rate = sequenceRate;
    return true;
}

}  // namespace qprender
