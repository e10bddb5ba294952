// qp-preview's clip input on footage a phone writes: a clip tagged to be shown turned, and VP9
// with alpha, come to the window as ffmpeg shows them (upright at the turned size, alpha kept).
#include "ClipSource.h"

#include "Subprocess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qppreview {
namespace {

using qprender::test::TempFolder;

bool runFfmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    return qprender::test::runProgram(args).status == 0;
}

// The first frame as ffmpeg decodes it itself, turned by ffmpeg's own rotation.
std::string firstFrameByFfmpeg(const std::string& path, const std::vector<std::string>& decoder = {})
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), decoder.begin(), decoder.end());
    argv.insert(argv.end(), {"-i", "file:" + path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    std::string error;
    auto ffmpeg = qprender::Subprocess::start(
        argv, qprender::Subprocess::Stream::Closed, qprender::Subprocess::Stream::Piped, &error);
    EXPECT_TRUE(ffmpeg) << error;
    std::string bytes = ffmpeg ? ffmpeg->readAll() : std::string();
    EXPECT_EQ(ffmpeg ? ffmpeg->wait() : -1, 0);
    return bytes;
}

TEST(ClipSource, AClipTaggedToBeTurnedPlaysUprightAtItsTurnedSize)
{
    TempFolder folder;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "2", "-c:v", "libx264",
        "-pix_fmt", "yuv444p", "file:" + folder / "stored.mp4"}));
    const std::string clip = folder / "phone.mp4";
    ASSERT_TRUE(runFfmpeg(
        {"-i", "file:" + folder / "stored.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", "file:" + clip}));
    std::string error;
    auto source = ClipSource::open(clip, 0, 0, &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->width(), 48u);
    EXPECT_EQ(source->height(), 64u);
    EXPECT_NE(source->describe().find("48x64"), std::string::npos) << source->describe();
    qprender::RgbaImage frame;
    double seconds = 0.0;
    ASSERT_EQ(source->next(frame, &seconds), FrameSource::Read::Frame);
    const std::string expected = firstFrameByFfmpeg(clip);
    ASSERT_EQ(frame.pixels.size(), expected.size());
    EXPECT_TRUE(std::equal(
        frame.pixels.begin(), frame.pixels.end(), expected.begin(), [](uint8_t a, char b) { return a == uint8_t(b); }));
}

TEST(ClipSource, Vp9WithAlphaKeepsItsAlpha)
{
    TempFolder folder;
    const std::string clip = folder / "keyed.webm";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=red@0.25:size=32x16:rate=10,format=rgba", "-frames:v", "2",
        "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-deadline", "realtime", "file:" + clip}));
    std::string error;
    auto source = ClipSource::open(clip, 0, 0, &error);
    ASSERT_TRUE(source) << error;
    qprender::RgbaImage frame;
    double seconds = 0.0;
    ASSERT_EQ(source->next(frame, &seconds), FrameSource::Read::Frame);
    const std::string expected = firstFrameByFfmpeg(clip, {"-c:v", "libvpx-vp9"});
    ASSERT_EQ(frame.pixels.size(), expected.size());
    // About a quarter opaque everywhere, as libvpx reads the file; ffmpeg's own decoder says 255.
    EXPECT_NEAR(frame.pixels[3], uint8_t(expected[3]), 1);
    EXPECT_NEAR(frame.pixels[3], 64, 3);
}

}  // namespace
}  // namespace qppreview
