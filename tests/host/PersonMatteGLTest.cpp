// "Mask_Source" "Person Matte" through plugMain (the test build): the mask field against the CPU
// reference of the network, pictures with nobody in them, and a matte that cannot be made.
#include "tests/host/FieldProbeSupport.h"
#include "matte/MatteRefinement.h"
#include "matte/CropPlacement.h"
#include "matte/MatteTiles.h"
#include "tests/matte/CropPlacementReference.h"
#include "tests/matte/GuidedMatteReference.h"
#include "tests/matte/MatteHistoryReference.h"
#include "tests/matte/TileMergeReference.h"
#include "tests/matte/OracleMasks.h"
#include "tests/matte/ReferenceInput.h"
#include "tests/unit/ScopedEnvironmentVariable.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

namespace param = qptest::param;
using qptest::subjectTexels;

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
    // The same, its matte made whole in the first frame that asks for it (as offline renderers
    // ask): for cases about what the matte is, not about its making while frames go on.
    std::unique_ptr<hostlib::PluginInstance> matteInstanceMadeAtOnce()
    {
        const testenv::ScopedEnvironmentVariable waits("FX_FIRST_USE_WAITS", "1");
        return matteInstance();
    }
};

// The picture of a footballer from the oracle set, bottom row first.
qp::test::OracleImage footballer() { return qp::test::loadOracleFrameBottomUp("messi5"); }

// The same picture at half its size in the bottom left of a grey one of the full size: the
// footballer small enough in the frame for the crops to see more of them than the frame does.
qp::test::OracleImage smallFootballer()
{
    const qp::test::OracleImage full = footballer();
    qp::test::OracleImage small{full.width, full.height, std::vector<unsigned char>(full.pixels.size(), 128)};
    for (int y = 0; y < full.height / 2; ++y)
        for (int x = 0; x < full.width / 2; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += full.pixels[(static_cast<size_t>(2 * y + k / 2) * full.width + 2 * x + k % 2) * 4 + c];
                small.pixels[(static_cast<size_t>(y) * full.width + x) * 4 + c] = static_cast<unsigned char>(sum / 4);
            }
    return small;
}

// Two frames of the footballer small in the frame: the negative, then the picture, so that on
// the second the picture has moved nearly everywhere and the crops placed on the first frame's
// findings count.
TEST_F(PersonMatteGLTest, MaskFieldFollowsTheReferenceMatte)
{
    const qp::test::OracleImage picture = smallFootballer();
    ASSERT_FALSE(picture.pixels.empty());
    qp::test::OracleImage negative = picture;
    for (size_t i = 0; i < negative.pixels.size(); ++i)
        if (i % 4 != 3)
            negative.pixels[i] = static_cast<unsigned char>(255 - negative.pixels[i]);
    auto instance = matteInstanceMadeAtOnce();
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

    // The reference: the crops placed from the last frame's findings (on the first, the frame and
    // the visiting crop's first place; on the second, no visit: it is due an eighth of a second
    // on), the network on the CPU input pass of each picture whose crop is not empty, their mattes
    // merged, the history of both frames (the second steadied with the first frame's step, a
    // 60th of a second), its guided model, then the mask pass's four taps.
    const fx::matte::Network& network = fx::matte::personMatteNetwork();
    const fx::matte::TensorShape& matteShape = network.tensors[network.output];
    const qp::test::MatteHistorySettings settings{fx::matte::kStillBelow, fx::matte::kMovingAbove,
        fx::matte::kHoldPerFrameAt60, fx::matte::kMotionFadePerFrameAt60, fx::matte::kMotionReach,
        fx::matte::kConfirmedFadePerFrameAt60, fx::matte::kConfirmedReach, fx::matte::kAgreedWhereMovedAbove,
        fx::matte::kAgreedWithin};
    std::unique_ptr<qp::test::MatteHistory> history;
    qp::test::ReferenceTensor tilesMatte;
    std::vector<qp::test::Crop> crops;
    qp::test::PlacementEvidence evidence;
    for (const qp::test::OracleImage* frame : frames) {
        const bool first = frame == frames[0];
        // The visiting crop's first place is the top left corner.
        const float visit = first ? fx::matte::kVisitSize : 0.0f;
        crops = qp::test::placeCrops(first ? std::vector<qp::test::OccupancyCell>() : qp::test::occupancyGrid(evidence),
                                     crops, {0.0f, 0.0f, visit, visit}, first);
        std::vector<qp::test::ReferenceTensor> inputs, mattes;
        for (const qp::test::Crop& crop : crops) {
            inputs.push_back(qp::test::referenceInput(frame->pixels, frame->width, frame->height,
                                                      network.tensors[network.input], crop));
            const bool empty = crop[2] <= crop[0];
            mattes.push_back(empty ? qp::test::makeTensor({matteShape.height, matteShape.width, 1})
                                   : qp::test::runNetwork(network, inputs.back())[static_cast<size_t>(network.output)]);
        }
        const qp::test::ReferenceTensor merged =
            qp::test::mergeTileMattes(mattes, crops, fx::matte::kMaxTileShare, fx::matte::kTileFloor, fx::matte::kConfirmingCropFrom);
        const qp::test::MatteHistory* before = history.get();
        auto next = std::make_unique<qp::test::MatteHistory>(
            qp::test::nextMatteHistory(before, inputs[0], merged, settings));
        // What the next frame's crops are placed on: the steadied matte, how far each texel moved,
        // the crops' findings.
        evidence = {merged.width, merged.height, next->matte.values, {}, {}};
        evidence.moved.assign(evidence.steadied.size(), 0.0f);
        evidence.found.assign(evidence.steadied.size(), 0.0f);
        for (size_t i = 0; i < evidence.found.size(); ++i)
            evidence.found[i] = merged.values[i * 4 + 1];
        if (before)
            for (int y = 0; y < merged.height; ++y)
                for (int x = 0; x < merged.width; ++x) {
                    double change = 0.0;
                    for (int c = 0; c < 3; ++c)
                        change = std::max(change, double(std::fabs(inputs[0].at(y, x, c) - before->picture.at(y, x, c))));
                    const double t = std::clamp(
                        (change - fx::matte::kStillBelow) / (fx::matte::kMovingAbove - fx::matte::kStillBelow), 0.0, 1.0);
                    evidence.moved[static_cast<size_t>(y) * merged.width + x] = static_cast<float>(t * t * (3 - 2 * t));
                }
        history = std::move(next);
        tilesMatte = merged;
    }
    int openCrops = 0;
    for (size_t b = 1; b < crops.size(); ++b)
        openCrops += crops[b][2] > crops[b][0];
    EXPECT_GE(openCrops, 1) << "the second frame's crops are placed on what the first found";
    // The crops must add something here for the test to hold them: texels where the crops' matte
    // is well above the frame's.
    int cropsAbove = 0;
    for (int y = 0; y < tilesMatte.height; ++y)
        for (int x = 0; x < tilesMatte.width; ++x)
            cropsAbove += tilesMatte.at(y, x, 1) > tilesMatte.at(y, x, 0) + 0.1f;
    std::printf("texels where the crops' matte is above the frame's: %d\n", cropsAbove);
    EXPECT_GT(cropsAbove, 20);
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
    LiveFirstUses();  // the matte made a share a frame, as a live host sees it
    const qp::test::OracleImage picture = footballer();
    ASSERT_FALSE(picture.pixels.empty());
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                                  picture.pixels.data()));
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    const std::string firstTensor = "fbo-create:512x" + std::to_string(72 * fx::matte::kPictures);
    for (const std::string& fault :
         {firstTensor, std::string("pass-program:matte"), std::string("pass-program:matte-tiles"),
          std::string("pass-program:matte-refinement")}) {
        SCOPED_TRACE(fault);
        setenv("QP_FAULTS", fault.c_str(), 1);
        auto instance = matteInstance();
        ASSERT_TRUE(instance);
        ASSERT_TRUE(qptest::playOwnFirstFrames(*instance, input, output));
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
    auto instance = matteInstanceMadeAtOnce();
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
