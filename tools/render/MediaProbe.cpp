#include "MediaProbe.h"

#include "FileNames.h"
#include "FramePattern.h"
#include "NumberParsing.h"
#include "SequenceFiles.h"
#include "Subprocess.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

namespace qprender {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// ffprobe writes numbers as strings; a missing or "N/A" one is nothing.
std::optional<double> numberField(const json& object, const char* key)
{
    const auto field = object.find(key);
    if (field == object.end())
        return std::nullopt;
    if (field->is_number())
        return field->get<double>();
    return field->is_string() ? parseFiniteNumber(field->get<std::string>()) : std::nullopt;
}

std::string textField(const json& object, const char* key)
{
    const auto field = object.find(key);
    return field != object.end() && field->is_string() ? field->get<std::string>() : std::string();
}

bool checkInputIsThere(const std::string& path, InputKind kind, uint64_t* sequenceStart, std::string* error)
{
    if (kind == InputKind::Sequence)
        return findSequenceStart(path, sequenceStart, error);
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    if (fs::is_directory(status)) {
        *error = "the input " + path + " is a folder; for a PNG sequence give its file names, such as " + path
            + (path.back() == '/' ? "" : "/") + "%04d.png";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        *error = (fs::exists(status) ? "not a file: " : "no such file: ") + path;
        return false;
    }
    return true;
}

}  // namespace

InputKind classifyInput(const std::string& path)
{
    if (parseFramePattern(fs::path(path).filename().string()))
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
    const auto numerator = parseWholeNumber(text.substr(0, slash));
    const auto denominator
        = slash == std::string::npos ? std::optional<uint64_t>(1) : parseWholeNumber(text.substr(slash + 1));
    if (!numerator || !denominator || *numerator == 0 || *denominator == 0)
        return rate;
    rate.text = text;
    rate.value = static_cast<double>(*numerator) / static_cast<double>(*denominator);
    return rate;
}

FrameRate frameRateFromNumber(double fps)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", fps);
    return FrameRate{text, fps};
}

std::vector<std::string> inputArguments(const InputSource& source, double seekSeconds)
{
    std::vector<std::string> args;
    if (seekSeconds > 0.0 && source.kind != InputKind::Still) {
        char start[32];
        std::snprintf(start, sizeof start, "%.6f", seekSeconds);
        args.insert(args.end(), {"-ss", start});
    }
    if (source.kind == InputKind::Still)
        args.insert(args.end(), {"-f", "image2", "-pattern_type", "none"});
    if (source.kind == InputKind::Sequence)
        args.insert(args.end(),
            {"-f", "image2", "-pattern_type", "sequence", "-start_number", std::to_string(source.sequenceStart),
                "-framerate", source.sequenceRate.text});
    if (source.kind == InputKind::Sequence) {
        const fs::path path(source.path);
        args.insert(args.end(), {"-i", "file:" + sequencePath(path.parent_path().string(), path.filename().string())});
    } else {
        args.insert(args.end(), {"-i", "file:" + source.path});
    }
    return args;
}

bool parseProbeReport(const std::string& report, MediaInfo* info, std::string* error)
{
    const json probe = json::parse(report, nullptr, false);
    const json* stream = nullptr;
    if (probe.is_object() && probe.contains("streams") && probe["streams"].is_array() && !probe["streams"].empty())
        stream = &probe["streams"][0];
    const double width = stream ? numberField(*stream, "width").value_or(0) : 0;
    const double height = stream ? numberField(*stream, "height").value_or(0) : 0;
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
        *error = "no video stream with a picture size";
        return false;
    }
    info->width = static_cast<uint32_t>(width);
    info->height = static_cast<uint32_t>(height);
    const FrameRate average = frameRateFromText(textField(*stream, "avg_frame_rate"));
    info->rate = average.value > 0.0 ? average : frameRateFromText(textField(*stream, "r_frame_rate"));

    // Times on ffmpeg's -ss scale, which counts from the container's start.
    const double containerStart
        = probe.contains("format") ? numberField(probe["format"], "start_time").value_or(0.0) : 0.0;
    std::vector<double> times;
    double lastDuration = 0.0;
    bool presentationTimes = true;
    const json packets = probe.value("packets", json::array());
    for (const json& packet : packets) {
        auto time = numberField(packet, "pts_time");
        presentationTimes = presentationTimes && time;
        if (!time)
            time = numberField(packet, "dts_time");
        // Streams without timestamps are taken as evenly spaced at their own rate.
        if (!time)
            time = info->rate.value > 0.0 ? static_cast<double>(times.size()) / info->rate.value : 0.0;
        times.push_back(*time - containerStart);
        lastDuration = numberField(packet, "duration_time").value_or(0.0);
    }
    if (lastDuration <= 0.0 && info->rate.value > 0.0)
        lastDuration = 1.0 / info->rate.value;
    info->timeline = timelineFromTimestamps(std::move(times), lastDuration);
    info->timeline.seekByTime = presentationTimes;
    info->frameCount = info->timeline.frameCount();
    return true;
}

bool probeMedia(const std::string& path, const FrameRate& sequenceRate, MediaInfo* info, std::string* error)
{
    info->source.path = path;
    info->source.kind = classifyInput(path);
    info->source.sequenceRate = sequenceRate;
    if (!checkInputIsThere(path, info->source.kind, &info->source.sequenceStart, error))
        return false;
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
        "stream=width,height,avg_frame_rate,r_frame_rate:format=start_time:packet=pts_time,dts_time,duration_time",
        "-of", "json"};
    const std::vector<std::string> input = inputArguments(info->source, 0.0);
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
    if (info->source.kind != InputKind::Video)
        info->rate = sequenceRate;
    return true;
}

}  // namespace qprender
