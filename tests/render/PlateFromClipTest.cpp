// The clean plate is sampled over the clip's own frames, each once: a clip whose frames are
// unevenly spaced must not be stretched to a constant rate first, which would repeat the frames
// before each gap and crowd out the rest.
#include "PlateFromClip.h"

#include "Subprocess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace qprender {
namespace {

TEST(PlateFromClip, SamplesEachFrameOfAnUnevenlySpacedClipOnce)
{
    // One red frame at 0 s, then four blue ones from 2.0 s: the median of the five is blue;
    // stretched to 10 fps, the first frames sampled would all be the red one.
    test::TempFolder folder;
    const std::string clip = folder / "red-then-blue.avi";
    std::string error;
    auto ffmpeg = Subprocess::start({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                        "color=c=red:size=16x16:rate=10:duration=0.1[r];"
                                        "color=c=blue:size=16x16:rate=10:duration=0.4[b];"
                                        "[r][b]concat=n=2:v=1:a=0,setpts='(N+19*gte(N,1))/10/TB'[out0]",
                                        "-fps_mode", "passthrough", "-c:v", "ffv1", "-pix_fmt", "bgra", "file:" + clip},
        Subprocess::Stream::Closed, Subprocess::Stream::Closed, &error);
    ASSERT_TRUE(ffmpeg) << error;
    ASSERT_EQ(ffmpeg->wait(), 0);

    DecodeRequest request;
    request.source.path = clip;
    request.width = 16;
    request.height = 16;
    RgbaImage plate;
    ASSERT_TRUE(cleanPlateFromClip(request, 5, 5, &plate, &error)) << error;
    ASSERT_EQ(plate.pixels.size(), 16u * 16u * 4u);
    EXPECT_LT(plate.pixels[0], 16) << "red";
    EXPECT_GT(plate.pixels[2], 240) << "blue";
}

}  // namespace
}  // namespace qprender
