// The video files qp-render writes besides PNGs: each codec's file, decoded again by ffmpeg, holds
// the frames of the PNG sequence of the same render within the codec's own loss, with the alpha
// where the codec holds it and the picture over black where it does not; and each goes through
// the same all-or-nothing output as the PNGs.
#include "Subprocess.h"
#include "VideoCodecs.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qprender {
namespace {

using test::TempFolder;

// Three frames of the test pattern under an alpha ramp: 0 at the left edge to 252 at the right.
constexpr const char* kKeyedClip
    = "testsrc=size=64x48:rate=10,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*4'";
constexpr size_t kFrameBytes = 64 * 48 * 4;

test::ProgramRun render(std::vector<std::string> args)
{
    args.insert(args.begin(), QP_RENDER_TOOL);
    // "Mix" 0 hands the input back: the picture keeps the clip's transparency.
    args.insert(args.end(), {"--set", "Mix=0", "--set", "Inertia=0"});
    return test::runProgram(args);
}

bool runFfmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    return test::runProgram(args).status == 0;
}

std::string readOutput(const std::vector<std::string>& argv)
{
    std::string error;
    auto program = Subprocess::start(argv, Subprocess::Stream::Closed, Subprocess::Stream::Piped, &error);
    EXPECT_TRUE(program) << error;
    std::string bytes = program ? program->readAll() : std::string();
    EXPECT_EQ(program ? program->wait() : -1, 0) << argv.back();
    return bytes;
}

// Every frame of the file as straight RGBA, decoded by ffmpeg with the given decoder options.
std::string decodeRgba(const std::string& path, const std::vector<std::string>& decoder = {})
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), decoder.begin(), decoder.end());
    argv.insert(argv.end(), {"-i", "file:" + path, "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    return readOutput(argv);
}

std::string probeField(const std::string& path, const char* field)
{
    std::string text = readOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
        std::string("stream=") + field, "-of", "default=nw=1:nk=1", "file:" + path});
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The straight RGBA of a PNG laid over black, opaque: what a codec without alpha is to hold.
std::string overBlack(const std::string& rgba)
{
    std::string opaque = rgba;
    for (size_t i = 0; i + 3 < opaque.size(); i += 4) {
        const int alpha = uint8_t(opaque[i + 3]);
        for (size_t c = 0; c < 3; ++c)
            opaque[i + c] = char((uint8_t(opaque[i + c]) * alpha + 127) / 255);
        opaque[i + 3] = char(255);
    }
    return opaque;
}

struct Loss {
    int worst = 0;
    double mean = 0.0;
};

// Over the colour channels, or over alpha alone.
Loss lossOf(const std::string& written, const std::string& expected, bool alpha)
{
    Loss loss;
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < expected.size() && i < written.size(); ++i) {
        if ((i % 4 == 3) != alpha)
            continue;
        const int d = std::abs(int(uint8_t(written[i])) - int(uint8_t(expected[i])));
        loss.worst = std::max(loss.worst, d);
        sum += d;
        ++count;
    }
    loss.mean = count ? sum / double(count) : 0.0;
    return loss;
}

struct CodecCase {
    const char* codec;  // as --codec takes it; "" for the container's default
    const char* file;
    const char* ffmpegCodec;  // the stream's codec as ffprobe names it
    std::vector<std::string> decoder;  // what ffmpeg needs to decode its alpha
    bool alpha;
    // The codec's own loss against the PNGs: worst and mean difference of a colour channel, and
    // the worst of alpha. Lossless codecs are exact.
    int colourWorst;
    double colourMean;
    int alphaWorst;
};

void PrintTo(const CodecCase& c, std::ostream* out) { *out << c.file; }

class VideoOutput : public ::testing::TestWithParam<CodecCase> { };

TEST_P(VideoOutput, HoldsThePngSequencesFramesWithinTheCodecsLoss)
{
    const CodecCase& c = GetParam();
    TempFolder folder;
    const std::string clip = folder / "keyed.mov";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kKeyedClip, "-frames:v", "3", "-c:v", "qtrle", "-pix_fmt", "argb",
        "file:" + clip}));
    const test::ProgramRun frames = render({clip, folder / "frames/"});
    ASSERT_EQ(frames.status, 0) << frames.errors;
    std::vector<std::string> args = {clip, folder / c.file};
    if (*c.codec)
        args.insert(args.end(), {"--codec", c.codec});
    const test::ProgramRun video = render(args);
    ASSERT_EQ(video.status, 0) << video.errors;
    // Nothing but the two outputs: no temporary left beside them.
    std::vector<std::string> outputs = {"frames", c.file, "keyed.mov"};
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(test::folderEntries(folder.path()), outputs);
    EXPECT_EQ(probeField(folder / c.file, "codec_name"), c.ffmpegCodec);

    const std::string pngs = decodeRgba(folder / "frames/%04d.png");
    const std::string written = decodeRgba(folder / c.file, c.decoder);
    ASSERT_EQ(pngs.size(), 3 * kFrameBytes);
    ASSERT_EQ(written.size(), pngs.size());
    // Colour is compared as it shows, over black: the colour of a pixel that is nearly
    // transparent is noise that no codec needs to keep.
    const Loss colour = lossOf(overBlack(written), overBlack(pngs), false);
    const Loss alpha = lossOf(written, c.alpha ? pngs : overBlack(pngs), true);
    EXPECT_LE(colour.worst, c.colourWorst);
    EXPECT_LE(colour.mean, c.colourMean);
    EXPECT_LE(alpha.worst, c.alphaWorst);
    // The picture is transparent at the left: a codec without alpha says it writes it over black.
    const bool warned = video.errors.find("cannot hold: it is written over black") != std::string::npos;
    EXPECT_EQ(warned, !c.alpha) << video.errors;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Codecs, VideoOutput, ::testing::Values(
    CodecCase{"", "clip.mov", "prores", {}, true, 3, 0.5, 1},  // prores-4444, the .mov default
    CodecCase{"prores-4444", "prores.mov", "prores", {}, true, 3, 0.5, 1},
    CodecCase{"qtrle", "qtrle.mov", "qtrle", {}, true, 0, 0.0, 0},
    // Texture blocks (HAP) and chroma at a quarter of the pixels (VP9, H.264) lose sharp edges
    // of colour within a block: their loss is bounded on average.
    CodecCase{"hap-alpha", "hap-alpha.mov", "hap", {}, true, 255, 1.0, 2},
    CodecCase{"hap", "hap.mov", "hap", {}, false, 255, 2.0, 0},
    CodecCase{"hap-q", "hap-q.mov", "hap", {}, false, 255, 2.0, 0},
    CodecCase{"", "clip.webm", "vp9", {"-c:v", "libvpx-vp9"}, true, 255, 4.0, 2},
    CodecCase{"", "clip.mp4", "h264", {}, false, 255, 5.0, 0}),
    [](const auto& c) { return test::caseName(c.index, c.param.file); });
// clang-format on

TEST(VideoOutput, EachCodecIsListedInTheHelpWithWhatItIsFor)
{
    const test::ProgramRun help = test::runProgram({"sh", "-c", std::string(QP_RENDER_TOOL) + " --help >&2"});
    for (const VideoCodec& codec : videoCodecs()) {
        EXPECT_NE(help.errors.find(codec.name), std::string::npos) << codec.name;
        EXPECT_NE(help.errors.find(codec.purpose), std::string::npos) << codec.purpose;
    }
}

TEST(VideoOutput, ACodecOfAnotherContainerOrForPngsIsRefusedBeforeRendering)
{
    TempFolder folder;
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"out.mov", "--codec", "vp9"}, "--codec vp9 writes a .webm file"},
        {{"out.webm", "--codec", "hap"}, "--codec hap writes a .mov file"},
        {{"out.mp4", "--codec", "qtrle"}, "--codec qtrle writes a .mov file"},
        {{"out/", "--codec", "prores-4444"}, "--codec sets the codec of a video"},
        {{"out.mov", "--codec", "dnxhd"}, "--codec takes one of h264, prores-4444, hap, hap-alpha, hap-q, qtrle, vp9"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {folder / "absent.mkv", folder / c.args[0]};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const test::ProgramRun run = render(args);
        EXPECT_EQ(run.status, 2) << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.said << " not in:\n" << run.errors;
    }
    EXPECT_TRUE(test::folderEntries(folder.path()).empty());
}

TEST(VideoOutput, HapSidesArePaddedToFoursAndSaidSo)
{
    TempFolder folder;
    const std::string clip = folder / "keyed.mov";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=62x45:rate=10", "-frames:v", "2", "-c:v", "qtrle",
        "file:" + clip}));
    const test::ProgramRun run = render({clip, folder / "out.mov", "--codec", "hap-alpha"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("written as 64x48, with 2 transparent columns on the right and 3 rows at the bottom"),
        std::string::npos)
        << run.errors;
    EXPECT_EQ(probeField(folder / "out.mov", "width"), "64");
    EXPECT_EQ(probeField(folder / "out.mov", "height"), "48");
}

TEST(VideoOutput, AFailedRenderLeavesNoVideoAndKeepsTheEarlierOne)
{
    TempFolder folder;
    const std::string clip = folder / "keyed.mov";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kKeyedClip, "-frames:v", "2", "-c:v", "qtrle", "-pix_fmt", "argb",
        "file:" + clip}));
    // The test build of the plugin fails every process call of a 64 x 48 picture.
    ::setenv("QP_FAULTS", "fbo-create:480x360", 1);
    for (const char* codec : {"prores-4444", "hap", "hap-alpha", "hap-q", "qtrle", "vp9"}) {
        const std::string name = std::string(codec) + (std::string(codec) == "vp9" ? ".webm" : ".mov");
        test::writeFile(folder / name, "earlier");
        const test::ProgramRun run
            = render({clip, folder / name, "--codec", codec, "--plugin", QP_RENDER_FAULT_PLUGIN});
        EXPECT_EQ(run.status, 1) << codec << run.errors;
        EXPECT_EQ(test::readFile(folder / name), "earlier") << codec;
    }
    ::unsetenv("QP_FAULTS");
    EXPECT_EQ(test::folderEntries(folder.path()),
        (std::vector<std::string>{"hap-alpha.mov", "hap-q.mov", "hap.mov", "keyed.mov", "prores-4444.mov",
            "qtrle.mov", "vp9.webm"}));
}

}  // namespace
}  // namespace qprender
