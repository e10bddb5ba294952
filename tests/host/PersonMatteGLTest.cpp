// "Mask_Source" "Person Matte" through plugMain (the test build): the mask field against the CPU
// reference of the network, pictures with nobody in them, and a matte that cannot be made.
#include "tests/host/FieldProbeSupport.h"
#include "matte/MatteRefinement.h"
#include "matte/MatteTiles.h"
#include "tests/matte/GuidedMatteReference.h"
#include "tests/matte/MatteHistoryReference.h"
#include "tests/matte/TileMergeReference.h"
#include "tests/matte/OracleMasks.h"
#include "tests/matte/ReferenceInput.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

namespace param = qptest::param;

constexpr uint32_t kOutputWidth = 480;
constexpr uint32_t kOutputHeight = 270;
constexpr int kFieldHeight = 270;

class PersonMatteGLTest : public qptest::FieldProbeGLTest {
protected:
    // A probed instance with the person matte as the mask and no smoothing over time, so that
    // each probed mask field is that frame's mask alone.
    std::unique_ptr<hostlib::PluginInstance> matteInstance()
    {
        auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
        if (instance) {
            setParam(*instance, param::kEdgeSmooth, 0.0f);
            setParam(*instance, param::kScope, 1.0f);
            setParam(*instance, param::kMaskSource, param::kMaskSourcePersonMatte);
        }
        return instance;
    }
};

// The picture of a footballer from the oracle set, bottom row first.
qp::test::OracleImage footballer() { return qp::test::loadOracleFrameBottomUp("messi5"); }

// Texels of the mask field's r channel above one half.
int subjectTexels(const maskref::Field& field)
{
    int count = 0;
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x)
            count += field.at(x, y)[0] > 0.5;
    return count;
}

// Two frames: the picture's negative, then the picture, so that on the second the picture has
// moved nearly everywhere and the tiles count.
TEST_F(PersonMatteGLTest, MaskFieldFollowsTheReferenceMatte)
{
    const qp::test::OracleImage picture = footballer();
    ASSERT_FALSE(picture.pixels.empty());
    qp::test::OracleImage negative = picture;
    for (size_t i = 0; i < negative.pixels.size(); ++i)
        if (i % 4 != 3)
            negative.pixels[i] = static_cast<unsigned char>(255 - negative.pixels[i]);
    auto instance = matteInstance();
    ASSERT_TRUE(instance);
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    {
        hostlib::HostTexture warmUpInput;
        ASSERT_TRUE(warmUpInput.createRGBA8(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                                            picture.pixels.data()));
        ASSERT_TRUE(qptest::warmUpPersonMatte(*instance, warmUpInput, output));
        warmUpInput.release();
    }
    const std::array<const qp::test::OracleImage*, 2> frames{&negative, &picture};
    maskref::Field field;
    for (const qp::test::OracleImage* frame : frames) {
        hostlib::HostTexture input;
        ASSERT_TRUE(input.createRGBA8(static_cast<uint32_t>(frame->width), static_cast<uint32_t>(frame->height),
                                      frame->pixels.data()));
        field = processAndProbe(*instance, input, output, "maskField", kFieldHeight);
        input.release();
    }

    // The reference: the network on the CPU input pass of the frame and of each tile, their
    // mattes merged, the history of both frames (the second steadied with the first frame's step,
    // a 60th of a second), its guided model, then the mask pass's four taps.
    const fx::matte::Network& network = fx::matte::personMatteNetwork();
    std::vector<std::array<float, 4>> crops;
    for (const fx::matte::PictureCrop& c : fx::matte::frameAndTiles())
        crops.push_back({c.left, c.top, c.right, c.bottom});
    const qp::test::MatteHistorySettings settings{fx::matte::kStillBelow, fx::matte::kMovingAbove,
        fx::matte::kHoldPerFrameAt60, fx::matte::kMotionFadePerFrameAt60, fx::matte::kMotionReach};
    std::unique_ptr<qp::test::MatteHistory> history;
    qp::test::ReferenceTensor tilesMatte;
    for (const qp::test::OracleImage* frame : frames) {
        std::vector<qp::test::ReferenceTensor> inputs, mattes;
        for (const std::array<float, 4>& crop : crops) {
            inputs.push_back(qp::test::referenceInput(frame->pixels, frame->width, frame->height,
                                                      network.tensors[network.input], crop));
            mattes.push_back(qp::test::runNetwork(network, inputs.back())[static_cast<size_t>(network.output)]);
        }
        const qp::test::ReferenceTensor merged =
            qp::test::mergeTileMattes(mattes, crops, fx::matte::kMaxTileShare, fx::matte::kTileFloor);
        history = std::make_unique<qp::test::MatteHistory>(
            qp::test::nextMatteHistory(history.get(), inputs[0], merged, settings));
        tilesMatte = merged;
    }
    // The tiles must add something here for the test to hold them.
    int tilesOnly = 0;
    for (int y = 0; y < tilesMatte.height; ++y)
        for (int x = 0; x < tilesMatte.width; ++x)
            tilesOnly += tilesMatte.at(y, x, 1) > 0.5f && tilesMatte.at(y, x, 0) < 0.5f;
    EXPECT_GT(tilesOnly, 20);
    const qp::test::GuidedMatteModel model = qp::test::guidedMatteModel(
        history->picture, history->matte, fx::matte::kGuideRadius, fx::matte::kGuideEpsilon);
    double difference = 0.0;
    int intersection = 0, unionCount = 0;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < maskref::kFieldWidth; ++x) {
            const float u = (x + 0.5f) / maskref::kFieldWidth, v = (y + 0.5f) / kFieldHeight;
            const float du = 0.25f / maskref::kFieldWidth, dv = 0.25f / kFieldHeight;
            float expected = 0.0f;
            for (int t = 0; t < 4; ++t) {
                const float tu = std::clamp(u + (t % 2 ? du : -du), 0.0f, 1.0f);
                const float tv = std::clamp(v + (t < 2 ? -dv : dv), 0.0f, 1.0f);
                std::array<double, 3> rgb;
                for (int c = 0; c < 3; ++c)
                    rgb[c] = qp::test::samplePicture(picture.pixels, picture.width, picture.height, tu, tv, c);
                expected += static_cast<float>(model.matteAt(tu, tv, rgb));
            }
            expected /= 4;
            const double actual = field.at(x, y)[0];
            difference += std::fabs(actual - expected);
            intersection += actual > 0.5 && expected > 0.5f;
            unionCount += actual > 0.5 || expected > 0.5f;
        }
    const double mad = difference / (maskref::kFieldWidth * kFieldHeight);
    const double iou = unionCount > 0 ? double(intersection) / unionCount : 0.0;
    std::printf("mask field against the reference matte: mean |difference| %.5f, IoU at 0.5 %.4f over %d texels\n",
                mad, iou, unionCount);
    // The field is stored in half floats and the GPU's input pass differs from the CPU's by up to
    // 1/255 per channel, which the network amplifies a little at the subject's edge.
    EXPECT_LE(mad, 0.005);
    EXPECT_GE(iou, 0.98);
    EXPECT_GT(unionCount, 5000) << "the picture must show its subject";

    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// A matte that cannot be made (the network, the merging of its tiles, or this instance's
// refinement), in whichever frame of its making that comes: no frame has a subject meanwhile or
// raises a GL error, and once it can be made it is. The first tensor after the input, 128 × 72 ×
// 16 (four slices across) for each of the batch's pictures, is the only target of its size.
TEST_F(PersonMatteGLTest, AMatteThatCannotBeMadeLeavesTheFrameWithoutSubjectUntilItCan)
{
    const qp::test::OracleImage picture = footballer();
    ASSERT_FALSE(picture.pixels.empty());
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                                  picture.pixels.data()));
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    const std::string firstTensor = "fbo-create:512x" + std::to_string(72 * fx::matte::frameAndTiles().size());
    for (const std::string& fault :
         {firstTensor, std::string("pass-program:matte"), std::string("pass-program:matte-tiles"),
          std::string("pass-program:matte-refinement")}) {
        SCOPED_TRACE(fault);
        auto instance = matteInstance();
        ASSERT_TRUE(instance);
        setenv("QP_FAULTS", fault.c_str(), 1);
        int withSubject = 0;
        for (int frame = 0; frame < qptest::kFramesToMakeTheMatte; ++frame)
            withSubject += subjectTexels(processAndProbe(*instance, input, output, "maskField", kFieldHeight)) > 0;
        unsetenv("QP_FAULTS");
        EXPECT_EQ(withSubject, 0);
        EXPECT_TRUE(qptest::warmUpPersonMatte(*instance, input, output));
        const maskref::Field recovered = processAndProbe(*instance, input, output, "maskField", kFieldHeight);
        EXPECT_GT(subjectTexels(recovered), 5000);
        EXPECT_CLEAN_GL(instance->deinstantiate());
    }
    output.release();
    input.release();
}

// Pictures with nobody in them, down to a few pixels: an empty matte, and a clean frame.
TEST_F(PersonMatteGLTest, PicturesWithoutAPersonGiveAnEmptyMatte)
{
    struct Case {
        const char* name;
        uint32_t width, height;
        std::array<uint8_t, 4> pixel;  // premultiplied
    };
    const Case cases[] = {
        {"fully transparent", 320, 180, {0, 0, 0, 0}},
        {"one opaque colour", 320, 180, {40, 170, 60, 255}},
        {"opaque white", 320, 180, {255, 255, 255, 255}},
        {"two by two pixels", 2, 2, {200, 120, 90, 255}},
    };
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    auto instance = matteInstance();
    ASSERT_TRUE(instance);
    bool warm = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = qptest::makeImage(c.width, c.height, [&](uint32_t, uint32_t) { return c.pixel; });
        hostlib::HostTexture input;
        ASSERT_TRUE(input.createRGBA8(c.width, c.height, image.data()));
        // Until it is made the mask has no subject whatever the picture.
        if (!warm) {
            ASSERT_TRUE(qptest::warmUpPersonMatte(*instance, input, output));
            warm = true;
        }
        EXPECT_EQ(subjectTexels(processAndProbe(*instance, input, output, "maskField", kFieldHeight)), 0);
        input.release();
    }
    EXPECT_CLEAN_GL(instance->deinstantiate());
    output.release();
}

}  // namespace
