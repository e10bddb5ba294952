// The real qp-render binary on a tiny clip made by ffmpeg (64 x 48, 5 frames), with the real
// plugin: what it writes, and that a refused or failed run writes nothing.
#include "FfmpegPipe.h"
#include "MediaProbe.h"
#include "Subprocess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace qprender {
namespace {

using test::folderEntries;
using test::readFile;
using test::TempFolder;

constexpr uint32_t kWidth = 64, kHeight = 48, kFrames = 5;

int runTool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {QP_RENDER_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto tool = Subprocess::start(argv, Subprocess::Stream::Closed, Subprocess::Stream::Closed, &error);
    EXPECT_TRUE(tool) << error;
    return tool ? tool->wait() : -1;
}

constexpr const char* kTestPattern = "testsrc=size=64x48:rate=10";
// Fully transparent: under "Scope" "Person" the picture is then only the paper and its shapes.
constexpr const char* kTransparent = "color=c=black@0:size=64x48:rate=10,format=rgba";

// A lossless clip of one of ffmpeg's sources, in a folder whose name a shell would mangle.
std::string makeClip(const TempFolder& folder, const char* source = kTestPattern)
{
    const std::string clipFolder = folder / "in put;$(touch pwned) 'x'";
    ::mkdir(clipFolder.c_str(), 0755);
    const std::string clip = clipFolder + "/clip.mkv";
    std::string error;
    auto ffmpeg
        = Subprocess::start({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source, "-frames:v",
                                std::to_string(kFrames), "-c:v", "ffv1", "-pix_fmt", "bgra", "file:" + clip},
            Subprocess::Stream::Closed, Subprocess::Stream::Closed, &error);
    EXPECT_TRUE(ffmpeg) << error;
    EXPECT_EQ(ffmpeg ? ffmpeg->wait() : -1, 0);
    return clip;
}

std::vector<std::string> frameNames(uint32_t count)
{
    std::vector<std::string> names;
    char name[32];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%04u.png", i);
        names.push_back(name);
    }
    return names;
}

struct PngHeader {
    uint32_t width = 0, height = 0;
    int colourType = -1;  // 6: RGBA
};

PngHeader readPngHeader(const std::string& path)
{
    const std::string bytes = readFile(path);
    PngHeader header;
    if (bytes.size() < 26 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return header;
    const auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
            | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    header.width = be32(16);
    header.height = be32(20);
    header.colourType = uint8_t(bytes[25]);
    return header;
}

std::vector<RgbaImage> decodeAll(const std::string& path, InputKind kind)
{
    DecodeRequest request;
    request.source.path = path;
    request.source.kind = kind;
    request.source.sequenceRate = frameRateFromNumber(10);
    request.width = kWidth;
    request.height = kHeight;
    std::string error;
    auto decoder = FrameDecoder::open(request, &error);
    EXPECT_TRUE(decoder) << error;
    std::vector<RgbaImage> frames;
    RgbaImage frame;
    while (decoder && decoder->next(frame) == FrameDecoder::Result::Frame)
        frames.push_back(frame);
    EXPECT_TRUE(decoder && decoder->finish(&error)) << error;
    return frames;
}

TEST(RenderTool, RendersAClipToAPngSequenceOfTheInputsSize)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // Mix 0 hands the input back through the whole host round trip (upload, premultiplied alpha,
    // orientation, read-back, PNG); inertia 0 keeps the picture in place.
    ASSERT_EQ(runTool({clip, folder / "out/", "--set", "Mix=0", "--set", "Inertia=0"}), 0);

    EXPECT_EQ(folderEntries(folder / "out"), frameNames(kFrames));
    for (const std::string& name : frameNames(kFrames)) {
        const PngHeader header = readPngHeader(folder / "out/" + name);
        EXPECT_EQ(header.width, kWidth) << name;
        EXPECT_EQ(header.height, kHeight) << name;
        EXPECT_EQ(header.colourType, 6) << name << " is not RGBA";
    }
    // No temporary left beside the output, and the clip's odd folder name was not run as a command.
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"in put;$(touch pwned) 'x'", "out"}));

    const std::vector<RgbaImage> input = decodeAll(clip, InputKind::Video);
    const std::vector<RgbaImage> output = decodeAll(folder / "out/%04d.png", InputKind::Sequence);
    ASSERT_EQ(input.size(), kFrames);
    ASSERT_EQ(output.size(), kFrames);
    for (size_t f = 0; f < kFrames; ++f) {
        int worst = 0;
        for (size_t i = 0; i < input[f].pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(input[f].pixels[i]) - int(output[f].pixels[i])));
        EXPECT_LE(worst, 2) << "frame " << f;
    }
}

TEST(RenderTool, AFramesPictureDependsOnItsHostTimeOnly)
{
    // Frame 4 of a run equals the single frame of a run that starts 0.4 s in: both are at host
    // time 0.4, and (through FX_DEMO_CLOCK) so is the plugin clock that moves the paper shapes.
    // Rendering takes wall time, so a plugin clock left on the wall clock would differ.
    TempFolder folder;
    const std::string clip = makeClip(folder, kTransparent);
    const std::vector<std::string> look
        = {"--set", "Scope=Person", "--set", "Background=1", "--set", "Shapes=1", "--set", "Rate=6"};
    std::vector<std::string> whole = {clip, folder / "whole/"};
    std::vector<std::string> single = {clip, folder / "single/", "--start", "0.4", "--frames", "1"};
    whole.insert(whole.end(), look.begin(), look.end());
    single.insert(single.end(), look.begin(), look.end());
    ASSERT_EQ(runTool(whole), 0);
    ASSERT_EQ(runTool(single), 0);
    EXPECT_TRUE(readFile(folder / "whole/0004.png") == readFile(folder / "single/0000.png"));
    // At 6 layouts a second the shapes move between 0.3 s and 0.4 s; without that the
    // comparison above would prove nothing.
    EXPECT_FALSE(readFile(folder / "whole/0003.png") == readFile(folder / "whole/0004.png"));
}

TEST(RenderTool, InvalidSettingsExitNonZeroAndCreateNothing)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    const std::vector<std::string> before = folderEntries(folder.path());
    const std::vector<std::vector<std::string>> refused = {
        {"--set", "Scoop=Person"},  // unknown name
        {"--set", "Scope=Persn"},  // unknown label
        {"--set", "Render Scale=40%"},  // unknown label, display name
        {"--set", "Inertia=2.5"},  // out of range
        {"--set", "Motion_Decay=lots"},  // not a number
        {"--set", "Scope"},  // no value
        {"--size", "64by48"},  // malformed option
    };
    for (const std::vector<std::string>& bad : refused) {
        std::vector<std::string> args = {clip, folder / "out/"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(runTool(args), 2) << bad.back();
        EXPECT_EQ(folderEntries(folder.path()), before) << bad.back();
    }
}

TEST(RenderTool, AFailingPluginLeavesNoOutputAndKeepsTheEarlierOne)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    ::mkdir((folder / "out").c_str(), 0755);
    test::writeFile(folder / "out/0000.png", "earlier");
    // The test build of the plugin fails to make its 480 x 360 analysis targets (the field size
    // of a 64 x 48 picture), which fails every process call.
    ::setenv("QP_FAULTS", "fbo-create:480x360", 1);
    const int status = runTool({clip, folder / "out/", "--plugin", QP_RENDER_FAULT_PLUGIN});
    ::unsetenv("QP_FAULTS");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"in put;$(touch pwned) 'x'", "out"}));
    EXPECT_EQ(folderEntries(folder / "out"), std::vector<std::string>{"0000.png"});
    EXPECT_EQ(readFile(folder / "out/0000.png"), "earlier");
}

TEST(RenderTool, WritesAnMp4AndAStill)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    ASSERT_EQ(runTool({clip, folder / "clip.mp4"}), 0);
    MediaInfo video;
    std::string error;
    ASSERT_TRUE(probeMedia(folder / "clip.mp4", frameRateFromNumber(10), &video, &error)) << error;
    EXPECT_EQ(video.width, kWidth);
    EXPECT_EQ(video.height, kHeight);
    EXPECT_EQ(video.frameCount, kFrames);
    EXPECT_DOUBLE_EQ(video.rate.value, 10.0);

    // A single .png takes exactly one frame.
    EXPECT_EQ(runTool({clip, folder / "still.png"}), 2);
    ASSERT_EQ(runTool({clip, folder / "still.png", "--frames", "1", "--start", "0.2"}), 0);
    const PngHeader still = readPngHeader(folder / "still.png");
    EXPECT_EQ(still.width, kWidth);
    EXPECT_EQ(still.height, kHeight);
    EXPECT_EQ(
        folderEntries(folder.path()), (std::vector<std::string>{"clip.mp4", "in put;$(touch pwned) 'x'", "still.png"}));
}

}  // namespace
}  // namespace qprender
