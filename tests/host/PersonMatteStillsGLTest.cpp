// "Mask_Source" "Person Matte" on a still held for a second, through plugMain (the test build) on
// the host's clock at 30 frames a second: nothing in the picture moves, so whatever the matte
// marks the network must have found and confirmed on its own. People who stand still are found
// within the second; a picture with nobody in it stays empty.
//
// tests/host/footage/ holds the two stills: basketball1.png of Debian's opencv-doc samples (two
// men in an office, the left one full length, the right one filling the height, cut off at the
// right edge), and vtest-empty.png, the per-pixel median of 255 frames of vtest.avi (the
// campus path with nobody on it) scaled to 384 × 288 by ffmpeg with flags=area.
#include "tests/host/FieldProbeSupport.h"
#include "tests/host/ImageFiles.h"
#include "matte/CropPlacement.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace param = qptest::param;

constexpr uint32_t kOutputWidth = 480;
constexpr uint32_t kOutputHeight = 270;
constexpr int kFieldHeight = 270;
constexpr int kFramesASecond = 30;
constexpr double kFirstHostTime = 10.0;

// A region of the picture, in its 0..1 from the top left, and the share of it to be marked.
struct Box {
    const char* name;
    double left, top, right, bottom;
    double atLeastAtTheEnd;  // on the second's last frame
    double atMostAnyFrame;   // on every frame
};

// The share of a box whose mask is above one half (the field's row 0 is the picture's bottom).
double markedShare(const maskref::Field& field, const Box& box)
{
    const int x0 = static_cast<int>(box.left * maskref::kFieldWidth), x1 = static_cast<int>(box.right * maskref::kFieldWidth);
    const int y0 = static_cast<int>((1.0 - box.bottom) * kFieldHeight), y1 = static_cast<int>((1.0 - box.top) * kFieldHeight);
    int marked = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            marked += field.at(x, y)[0] > 0.5f;
            ++all;
        }
    return all > 0 ? double(marked) / all : 0.0;
}

class PersonMatteStillsGLTest : public qptest::FieldProbeGLTest {};

// Each box and the share of it the matte must mark by the end of the second (at least) or in
// any frame of it (at most). A man covers a little over half of his box; each must be found
// well beyond what a matte of his upper body alone would mark by then. On the empty path a few
// texels (0.05 % of the picture) are let pass: a blob on the ground is ten times that.
TEST_F(PersonMatteStillsGLTest, PeopleStandingStillAreFoundWithinASecondAndAnEmptyPictureStaysEmpty)
{
    struct Case {
        const char* file;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {"basketball1", {{"the left man", 35 / 640.0, 80 / 480.0, 160 / 640.0, 1.0, 0.26, 1.0},
                            {"the right man", 435 / 640.0, 20 / 480.0, 1.0, 1.0, 0.15, 1.0}}},
        {"vtest-empty", {{"the whole picture", 0.0, 0.0, 1.0, 1.0, 0.0, 0.0005}}},
    };
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        qptest::RgbaImage image;
        std::string error;
        ASSERT_TRUE(qptest::readPng(std::string(QP_FOOTAGE_DIR) + "/" + c.file + ".png", &image, &error)) << error;
        hostlib::HostTexture input;
        ASSERT_TRUE(input.createRGBA8(image.width, image.height, image.rgba.data()));
        auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
        ASSERT_TRUE(instance);
        setParam(*instance, param::kEdgeSmooth, 0.0f);
        setParam(*instance, param::kScope, 1.0f);
        setParam(*instance, param::kMaskSource, param::kMaskSourcePersonMatte);
        setTime(*instance, kFirstHostTime);
        ASSERT_TRUE(qptest::warmUpPersonMatte(*instance, input, output));
        std::vector<double> mostMarked(c.boxes.size(), 0.0), lastMarked(c.boxes.size(), 0.0);
        for (int frame = 0; frame < kFramesASecond; ++frame) {
            setTime(*instance, kFirstHostTime + double(frame + 1) / kFramesASecond);
            const maskref::Field field = processAndProbe(*instance, input, output, "maskField", kFieldHeight);
            for (size_t b = 0; b < c.boxes.size(); ++b) {
                lastMarked[b] = markedShare(field, c.boxes[b]);
                mostMarked[b] = std::max(mostMarked[b], lastMarked[b]);
                if (frame % 10 == 9 || frame == 0)
                    std::printf("%s, %s, frame %d: %.3f marked\n", c.file, c.boxes[b].name, frame, lastMarked[b]);
            }
        }
        for (size_t b = 0; b < c.boxes.size(); ++b) {
            SCOPED_TRACE(c.boxes[b].name);
            EXPECT_GE(lastMarked[b], c.boxes[b].atLeastAtTheEnd);
            EXPECT_LE(mostMarked[b], c.boxes[b].atMostAnyFrame);
        }
        EXPECT_CLEAN_GL(instance->deinstantiate());
        input.release();
    }
    output.release();
}

// The network marks small blobs on the empty path's ground (a cone, a sign, a tripod's head) that
// no one ever confirms: the crops placed on them are let go after about a second, and their
// places left alone a while, so that the still empty scene costs little more than the frame's
// own picture. Over the third second, at most one tracking crop is open on average (the visiting
// crop reopens one on a blob now and then); held by their own finding, three were open.
TEST_F(PersonMatteStillsGLTest, CropsOnWhatNoOneConfirmsAreLetGo)
{
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    qptest::RgbaImage image;
    std::string error;
    ASSERT_TRUE(qptest::readPng(std::string(QP_FOOTAGE_DIR) + "/vtest-empty.png", &image, &error)) << error;
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(image.width, image.height, image.rgba.data()));
    auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
    ASSERT_TRUE(instance);
    setParam(*instance, param::kScope, 1.0f);
    setParam(*instance, param::kMaskSource, param::kMaskSourcePersonMatte);
    setTime(*instance, kFirstHostTime);
    ASSERT_TRUE(qptest::warmUpPersonMatte(*instance, input, output));
    constexpr int kSeconds = 3;
    int openInTheLastSecond = 0, openEver = 0;
    for (int frame = 0; frame < kSeconds * kFramesASecond; ++frame) {
        setTime(*instance, kFirstHostTime + double(frame + 1) / kFramesASecond);
        const maskref::Field crops = processAndProbe(*instance, input, output, "matteCrops", fx::matte::kPictures);
        int open = 0;
        for (int slot = 1; slot <= fx::matte::kTrackingSlots; ++slot)
            open += crops.at(0, slot)[2] > crops.at(0, slot)[0];
        openEver = std::max(openEver, open);
        if (frame >= (kSeconds - 1) * kFramesASecond)
            openInTheLastSecond += open;
    }
    const double meanOpen = double(openInTheLastSecond) / kFramesASecond;
    std::printf("tracking crops open: at most %d, %.2f in the last second on average\n", openEver, meanOpen);
    EXPECT_GT(openEver, 0) << "the blobs are found, and crops placed on them";
    EXPECT_LE(meanOpen, 1.0);
    EXPECT_CLEAN_GL(instance->deinstantiate());
    input.release();
    output.release();
}

}  // namespace
