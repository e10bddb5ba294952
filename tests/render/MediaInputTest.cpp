// Footage as phones, camcorders and keying tools write it, made small by ffmpeg and rendered by
// the real qp-render with "Mix" 0 (the input handed back): a turned picture comes out upright at
// its turned size, a start lands on the frame asked for in every container, and VP8 and VP9 keep
// their alpha. The probe checked beside the tool is the one qp-preview reads its input with.
#include "FfmpegPipe.h"
#include "MediaProbe.h"
#include "Subprocess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace qprender {
namespace {

using test::TempFolder;

const std::vector<std::string> kPassThrough = {"--set", "Mix=0", "--set", "Inertia=0"};

test::ProgramRun render(std::vector<std::string> args)
{
    args.insert(args.begin(), QP_RENDER_TOOL);
    args.insert(args.end(), kPassThrough.begin(), kPassThrough.end());
    return test::runProgram(args);
}

bool runFfmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    return test::runProgram(args).status == 0;
}

// What ffmpeg itself decodes from the file, as RGBA bytes: its own turning on, its own decoders
// unless one is named.
std::string ffmpegRgba(const std::string& path, const std::vector<std::string>& decoder = {})
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), decoder.begin(), decoder.end());
    argv.insert(argv.end(), {"-i", "file:" + path, "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    std::string error;
    auto ffmpeg = Subprocess::start(argv, Subprocess::Stream::Closed, Subprocess::Stream::Piped, &error);
    EXPECT_TRUE(ffmpeg) << error;
    std::string bytes = ffmpeg ? ffmpeg->readAll() : std::string();
    EXPECT_EQ(ffmpeg ? ffmpeg->wait() : -1, 0) << path;
    return bytes;
}

struct Size {
    uint32_t width, height;
};

Size pngSize(const std::string& path)
{
    const std::string bytes = test::readFile(path);
    const auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
            | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    return bytes.size() < 24 ? Size{0, 0} : Size{be32(16), be32(20)};
}

// The largest difference of any byte, and the mean difference.
struct Difference {
    int worst = 0;
    double mean = 0.0;
};

Difference compare(const std::string& a, const std::string& b, int channelStep = 1, int channel = 0)
{
    Difference difference;
    if (a.size() != b.size() || a.empty()) {
        difference.worst = 256;
        return difference;
    }
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = channel; i < a.size(); i += channelStep) {
        const int d = std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
        difference.worst = std::max(difference.worst, d);
        sum += d;
        ++count;
    }
    difference.mean = sum / double(count);
    return difference;
}

// --- Turned pictures --------------------------------------------------------------------------

// A phone clip: H.264 stored 64 x 48, tagged to be shown turned.
TEST(MediaInput, AClipWithARotationTagIsReadUprightAtItsTurnedSize)
{
    TempFolder folder;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "3", "-c:v", "libx264",
        "-pix_fmt", "yuv444p", "file:" + folder / "stored.mp4"}));
    const struct {
        int rotate;
        Size upright;
    } cases[] = {{90, {48, 64}}, {180, {64, 48}}, {270, {48, 64}}, {-90, {48, 64}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("rotate=" + std::to_string(c.rotate));
        const std::string clip = folder / ("turned" + std::to_string(c.rotate) + ".mp4");
        ASSERT_TRUE(runFfmpeg({"-i", "file:" + folder / "stored.mp4", "-c", "copy", "-metadata:s:v:0",
            "rotate=" + std::to_string(c.rotate), "file:" + clip}));
        // What qp-preview opens the clip with.
        MediaInfo media;
        std::string error;
        ASSERT_TRUE(probeMedia(clip, frameRateFromNumber(30), &media, &error)) << error;
        EXPECT_EQ(media.width, c.upright.width);
        EXPECT_EQ(media.height, c.upright.height);

        const std::string out = folder / ("out" + std::to_string(c.rotate));
        const test::ProgramRun run = render({clip, out + "/"});
        ASSERT_EQ(run.status, 0) << run.errors;
        const Size written = pngSize(out + "/0000.png");
        EXPECT_EQ(written.width, c.upright.width);
        EXPECT_EQ(written.height, c.upright.height);
        // The picture ffmpeg shows for the clip, turned by ffmpeg itself.
        const std::string upright = ffmpegRgba(clip);
        const std::string rendered = ffmpegRgba(out + "/%04d.png");
        ASSERT_EQ(rendered.size(), upright.size());
        EXPECT_LE(compare(rendered, upright).worst, 2);
    }
}

// The APP1 segment of a JPEG that holds nothing but an EXIF orientation.
std::string exifOrientationSegment(int orientation)
{
    // A big-endian TIFF header, one directory entry (0x0112, SHORT, 1 value) and no next one.
    const std::string tiff = std::string("MM\0\x2a\0\0\0\x08", 8) + std::string("\0\x01", 2)
        + std::string("\x01\x12\0\x03\0\0\0\x01", 8) + std::string(1, '\0') + std::string(1, char(orientation))
        + std::string(2, '\0') + std::string(4, '\0');
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const size_t length = payload.size() + 2;
    return std::string("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
}

TEST(MediaInput, APhotoWithAnExifOrientationIsReadUprightAtItsTurnedSize)
{
    // The upright picture is 48 x 64; the camera stored it as each orientation says, and the
    // photo must come out as the upright picture again.
    TempFolder folder;
    const std::string upright = folder / "upright.png";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=48x64", "-frames:v", "1", "file:" + upright}));
    const std::string expected = ffmpegRgba(upright);
    // How each orientation's stored picture is made from the upright one (the inverse of what the
    // orientation asks of a viewer).
    const char* const stored[] = {"null", "hflip", "hflip,vflip", "vflip", "transpose=cclock_flip", "transpose=cclock",
        "transpose=clock_flip", "transpose=clock"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string plain = folder / ("plain" + std::to_string(orientation) + ".jpg");
        ASSERT_TRUE(runFfmpeg({"-i", "file:" + upright, "-vf", stored[orientation - 1], "-pix_fmt", "yuvj444p", "-q:v",
            "1", "file:" + plain}));
        const std::string jpeg = test::readFile(plain);
        const std::string photo = folder / ("photo" + std::to_string(orientation) + ".jpg");
        test::writeFile(photo, jpeg.substr(0, 2) + exifOrientationSegment(orientation) + jpeg.substr(2));

        MediaInfo media;
        std::string error;
        ASSERT_TRUE(probeMedia(photo, frameRateFromNumber(30), &media, &error)) << error;
        EXPECT_EQ(media.width, 48u);
        EXPECT_EQ(media.height, 64u);

        const std::string out = folder / ("out" + std::to_string(orientation) + ".png");
        const test::ProgramRun run = render({photo, out});
        ASSERT_EQ(run.status, 0) << run.errors;
        const Size written = pngSize(out);
        EXPECT_EQ(written.width, 48u);
        EXPECT_EQ(written.height, 64u);
        // JPEG's own loss at its best quality; a picture the wrong way round differs by far more.
        const Difference difference = compare(ffmpegRgba(out), expected);
        EXPECT_LE(difference.mean, 3.0);
    }
}

// --- Exact starts ------------------------------------------------------------------------------

// Fifty frames at 10 fps, frame N a flat grey of its own (limited-range luma 16 + 4 N), so that
// the frame a render starts on can be read back through any lossy codec.
constexpr const char* kNumberedGreys = "color=c=black:size=64x48:rate=10,format=yuv420p,geq=lum='16+N*4':cb=128:cr=128";

int frameNumberOf(const std::string& png)
{
    const std::string rgba = ffmpegRgba(png);
    if (rgba.empty())
        return -1;
    double sum = 0.0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        sum += uint8_t(rgba[i]);
    const double grey = sum / double(rgba.size() / 4);
    return int(std::lround(grey * 219.0 / 255.0 / 4.0));
}

struct ContainerCase {
    const char* name;
    const char* file;
    std::vector<std::string> encoding;
};

void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

class MediaInputStart : public ::testing::TestWithParam<ContainerCase> { };

TEST_P(MediaInputStart, IsOnTheFrameShownAtTheTimeAsked)
{
    TempFolder folder;
    const std::string clip = folder / GetParam().file;
    std::vector<std::string> make = {"-f", "lavfi", "-i", kNumberedGreys, "-frames:v", "50"};
    make.insert(make.end(), GetParam().encoding.begin(), GetParam().encoding.end());
    make.push_back("file:" + clip);
    ASSERT_TRUE(runFfmpeg(make));

    // Between keyframes, between two frames' times, and on a keyframe.
    const std::pair<const char*, int> starts[] = {{"2.5", 25}, {"3.05", 30}, {"4", 40}};
    for (const auto& [start, frame] : starts) {
        const std::string out = folder / ("at" + std::string(start));
        const test::ProgramRun run = render({clip, out + "/", "--start", start, "--frames", "1"});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(frameNumberOf(out + "/0000.png"), frame) << "--start " << start;
    }
    // Resampled to a rate of its own, from the same frame.
    const test::ProgramRun resampled
        = render({clip, folder / "resampled/", "--start", "3", "--fps", "10", "--frames", "1"});
    ASSERT_EQ(resampled.status, 0) << resampled.errors;
    EXPECT_EQ(frameNumberOf(folder / "resampled/0000.png"), 30);
    // To the end: every frame from there on, and nothing blamed on the file.
    const test::ProgramRun rest = render({clip, folder / "rest/", "--start", "3"});
    ASSERT_EQ(rest.status, 0) << rest.errors;
    EXPECT_EQ(rest.errors.find("warning"), std::string::npos) << rest.errors;
    EXPECT_EQ(test::folderEntries(folder / "rest").size(), 20u);
    EXPECT_EQ(frameNumberOf(folder / "rest/0000.png"), 30);
    EXPECT_EQ(frameNumberOf(folder / "rest/0019.png"), 49);
}

TEST(MediaInput, AProgramStreamsFramesWithoutPresentationTimesAreShownAtTheirDecodingTimes)
{
    // I P B B as MPEG-2 in a program stream: the P frame's packet has no presentation time.
    MediaInfo info;
    info.rate = frameRateFromNumber(10);
    info.containerStart = 0.6;
    parsePacketTimes("pts_time=0.6|dts_time=0.5|flags=K_\n"
                     "pts_time=N/A|dts_time=0.6|flags=__\n"
                     "pts_time=0.7|dts_time=0.7|flags=__\n"
                     "pts_time=0.8|dts_time=0.8|flags=__\n",
        &info);
    ASSERT_EQ(info.timeline.frameCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(info.timeline.frameTimes[i], 0.1 * double(i), 1e-9) << i;
    EXPECT_FALSE(info.timeline.seekByTime);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Containers, MediaInputStart, ::testing::Values(
    ContainerCase{"MPEG_TS_keyframe_every_2_s", "clip.ts",
        {"-c:v", "libx264", "-g", "20", "-keyint_min", "20", "-sc_threshold", "0", "-bf", "0"}},
    ContainerCase{"MPEG_TS_with_B_frames", "clip.m2ts",
        {"-c:v", "libx264", "-g", "20", "-keyint_min", "20", "-sc_threshold", "0", "-bf", "2", "-f", "mpegts"}},
    ContainerCase{"MPEG_2_program_stream_with_B_frames", "clip.mpg",
        {"-c:v", "mpeg2video", "-bf", "2", "-g", "10", "-q:v", "2", "-f", "vob"}},
    ContainerCase{"MP4_with_B_frames", "clip.mp4",
        {"-c:v", "libx264", "-g", "20", "-keyint_min", "20", "-sc_threshold", "0", "-bf", "2"}},
    ContainerCase{"WebM_VP9", "clip.webm", {"-c:v", "libvpx-vp9", "-g", "20", "-deadline", "realtime", "-crf", "20", "-b:v", "0"}},
    ContainerCase{"Matroska_FFV1", "clip.mkv", {"-c:v", "ffv1", "-g", "20"}}),
    [](const auto& c) { return std::string(c.param.name); });
// clang-format on

// --- Alpha in -------------------------------------------------------------------------------

// A picture whose alpha runs from 0 at the left edge to 252 at the right, over the test pattern.
constexpr const char* kAlphaRamp
    = "testsrc=size=64x48:rate=10,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*4'";

struct AlphaCase {
    const char* name;
    const char* file;
    std::vector<std::string> encoding;
    std::vector<std::string> decoder;  // what keeps the alpha when ffmpeg decodes the file itself
    int alphaTolerance;
};

void PrintTo(const AlphaCase& c, std::ostream* out) { *out << c.name; }

class MediaInputAlpha : public ::testing::TestWithParam<AlphaCase> { };

TEST_P(MediaInputAlpha, ReachesTheEffectAsTheFileHoldsIt)
{
    TempFolder folder;
    const std::string clip = folder / GetParam().file;
    std::vector<std::string> make = {"-f", "lavfi", "-i", kAlphaRamp, "-frames:v", "3"};
    make.insert(make.end(), GetParam().encoding.begin(), GetParam().encoding.end());
    make.push_back("file:" + clip);
    ASSERT_TRUE(runFfmpeg(make));
    // The input's alpha comes back through "Mix" 0 into the PNGs.
    const test::ProgramRun run = render({clip, folder / "out/"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string rendered = ffmpegRgba(folder / "out/%04d.png");
    const std::string held = ffmpegRgba(clip, GetParam().decoder);
    ASSERT_EQ(rendered.size(), held.size());
    // The alpha the file holds, as a decoder that keeps it reads it; and a real ramp, not opaque.
    EXPECT_LE(compare(rendered, held, 4, 3).worst, GetParam().alphaTolerance);
    EXPECT_LE(uint8_t(rendered[3]), 8);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Codecs, MediaInputAlpha, ::testing::Values(
    AlphaCase{"VP9_in_WebM", "clip.webm", {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-deadline", "realtime"},
        {"-c:v", "libvpx-vp9"}, 1},
    AlphaCase{"VP8_in_WebM", "clip.webm", {"-c:v", "libvpx", "-pix_fmt", "yuva420p", "-auto-alt-ref", "0"},
        {"-c:v", "libvpx"}, 1},
    AlphaCase{"QuickTime_Animation", "clip.mov", {"-c:v", "qtrle", "-pix_fmt", "argb"}, {}, 1},
    AlphaCase{"ProRes_4444", "clip.mov", {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"}, {}, 1},
    AlphaCase{"HAP_Alpha", "clip.mov", {"-c:v", "hap", "-format", "hap_alpha"}, {}, 1},
    AlphaCase{"FFV1", "clip.mkv", {"-c:v", "ffv1", "-pix_fmt", "yuva420p"}, {}, 1},
    AlphaCase{"PNG_in_MOV", "clip.mov", {"-c:v", "png", "-pix_fmt", "rgba"}, {}, 1},
    AlphaCase{"GIF", "clip.gif",
        {"-vf", "trim=end_frame=3,split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=128"}, {}, 1}),
    [](const auto& c) { return std::string(c.param.name); });
// clang-format on

}  // namespace
}  // namespace qprender
