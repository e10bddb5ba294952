// The matte's refinement (matte/MatteRefinement) on a headless context, on hand-made pictures
// and mattes: the guided filter's model against its CPU reference, the refined edge moving onto
// the picture's edge, the steadying over time (held on still texels, taken at once where the
// picture changed, nothing kept across a fresh start), and the tiles' matte counted only where
// the picture has moved lately.
#include "GuidedMatteReference.h"
#include "MatteGLTest.h"
#include "MatteHistoryReference.h"
#include "OracleMasks.h"
#include "ReferenceInput.h"
#include "matte/MatteRefinement.h"
#include "matte/CropPlacement.h"
#include "matte/MatteTiles.h"
#include "matte/PersonMatteGL.h"
#include "tools/hostlib/HostTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qp::test {
namespace {

using fx::matte::MatteRefinement;

constexpr int kMatteWidth = 64, kMatteHeight = 36;
// The picture at four times the matte's size, so that the input taps of one matte texel fall on
// one 4 × 4 block.
constexpr int kPictureWidth = 4 * kMatteWidth, kPictureHeight = 4 * kMatteHeight;

// A picture, bottom row first as hosts hand it over, from its straight colour at (x, y) with
// y counted from the top; opaque.
std::vector<unsigned char> makePicture(const std::function<std::array<int, 3>(int, int)>& colour)
{
    std::vector<unsigned char> rgba(static_cast<size_t>(kPictureWidth) * kPictureHeight * 4, 255);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            const std::array<int, 3> c = colour(x, y);
            for (int k = 0; k < 3; ++k)
                rgba[(static_cast<size_t>(kPictureHeight - 1 - y) * kPictureWidth + x) * 4 + k]
                    = static_cast<unsigned char>(c[k]);
        }
    return rgba;
}

// The merged mattes (r the frame's, g the crops' largest, b their second largest, a the tall
// crops' largest; row 0 at the top) from their values per texel.
std::vector<float> makeMattes(const std::function<float(int, int)>& frame, const std::function<float(int, int)>& tiles,
    const std::function<float(int, int)>& agreed = [](int, int) { return 0.0f; },
    const std::function<float(int, int)>& tall = [](int, int) { return 0.0f; })
{
    std::vector<float> texels(static_cast<size_t>(kMatteWidth) * kMatteHeight * 4, 0.0f);
    for (int y = 0; y < kMatteHeight; ++y)
        for (int x = 0; x < kMatteWidth; ++x) {
            texels[(static_cast<size_t>(y) * kMatteWidth + x) * 4] = frame(x, y);
            texels[(static_cast<size_t>(y) * kMatteWidth + x) * 4 + 1] = tiles(x, y);
            texels[(static_cast<size_t>(y) * kMatteWidth + x) * 4 + 2] = agreed(x, y);
            texels[(static_cast<size_t>(y) * kMatteWidth + x) * 4 + 3] = tall(x, y);
        }
    return texels;
}
// The frame's matte alone.
std::vector<float> makeMatte(const std::function<float(int, int)>& value)
{
    return makeMattes(value, [](int, int) { return 0.0f; });
}

// A grey card on the left of x = kEdge, a blue wall on the right, with a faint texture; the
// network's matte a soft step (two of its texels wide) one of its texels right of it, as a
// coarse matte would put it.
constexpr int kEdge = 101;
std::array<int, 3> cardAndWall(int x, int y)
{
    const int grain = (x * 7 + y * 13) % 5 - 2;
    return x < kEdge ? std::array<int, 3>{180 + grain, 176 + grain, 170 + grain}
                     : std::array<int, 3>{40 + grain, 60 + grain, 150 + grain};
}
float offsetStep(int x, int)
{
    const float picturePosition = (x + 0.5f) * 4.0f;
    return 1.0f - std::clamp((picturePosition - (kEdge + 4.0f)) / 8.0f + 0.5f, 0.0f, 1.0f);
}

class MatteRefinementGLTest : public MatteGLTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quad_.Initialise());
        ASSERT_TRUE(refinement_.Create(kMatteWidth, kMatteHeight));
    }
    void TearDown() override
    {
        refinement_.Release();
        quad_.Release();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // One run of the refinement on a picture and the merged mattes; false if either cannot be made.
    bool run(const std::vector<unsigned char>& picture, const std::vector<float>& mattes, float hold,
        float motionFade = 0.0f, float confirmedFade = 0.0f)
    {
        hostlib::HostTexture pictureTexture, matteTexture, cropsTexture;
        // No crop is visiting: every crop empty.
        const std::vector<float> crops(4 * fx::matte::kPictures, 0.0f);
        const bool made = pictureTexture.createRGBA8(kPictureWidth, kPictureHeight, picture.data())
            && matteTexture.createRGBA32F(kMatteWidth, kMatteHeight, mattes.data())
            && cropsTexture.createRGBA32F(1, fx::matte::kPictures, crops.data());
        if (made)
            refinement_.Run(matteTexture.handle(), cropsTexture.handle(),
                fx::matte::MattePicture{pictureTexture.handle(), kPictureWidth, kPictureHeight, 1.0f, 1.0f}, hold,
                motionFade, confirmedFade, 0.0f, quad_);
        pictureTexture.release();
        matteTexture.release();
        cropsTexture.release();
        return made;
    }
    std::vector<std::array<float, 4>> state() const
    {
        return readTexels(refinement_.StateTexture(), kMatteWidth, kMatteHeight);
    }
    // The GPU's model in the reference's form (offset b, not one less it).
    GuidedMatteModel model() const
    {
        GuidedMatteModel m{kMatteWidth, kMatteHeight, {}};
        for (const std::array<float, 4>& t : readTexels(refinement_.ModelTexture(), kMatteWidth, kMatteHeight))
            m.texels.push_back({t[0], t[1], t[2], 1.0 - t[3]});
        return m;
    }

    ffglex::FFGLScreenQuad quad_;
    MatteRefinement refinement_;
};

TEST_F(MatteRefinementGLTest, TheModelIsTheGuidedFilterOfTheMatteInThePicturesColour)
{
    const std::vector<unsigned char> picture = makePicture(cardAndWall);
    const std::vector<float> matte = makeMatte(offsetStep);
    ASSERT_TRUE(run(picture, matte, 0.0f));

    // The state holds the picture as the network's input pass sees it and, fresh, the matte.
    const ReferenceTensor input
        = referenceInput(picture, kPictureWidth, kPictureHeight, {kMatteHeight, kMatteWidth, 3});
    ReferenceTensor guide = input, steadied = makeTensor({kMatteHeight, kMatteWidth, 1});
    const std::vector<std::array<float, 4>> s = state();
    double worstGuide = 0.0, worstMatte = 0.0;
    for (int y = 0; y < kMatteHeight; ++y)
        for (int x = 0; x < kMatteWidth; ++x) {
            const std::array<float, 4>& t = s[static_cast<size_t>(y) * kMatteWidth + x];
            for (int c = 0; c < 3; ++c) {
                worstGuide = std::max(worstGuide, double(std::fabs(t[c] - input.at(y, x, c))));
                guide.at(y, x, c) = t[c];
            }
            worstMatte
                = std::max(worstMatte, double(std::fabs(t[3] - matte[(static_cast<size_t>(y) * kMatteWidth + x) * 4])));
            steadied.at(y, x, 0) = t[3];
        }
    // GL's bilinear weights come in steps of 1/256 of a texel.
    EXPECT_LE(worstGuide, 2.0 / 255.0);
    EXPECT_EQ(worstMatte, 0.0) << "a fresh history keeps nothing";

    // The model against the reference on the GPU's own guide, as the matte it gives at every
    // texel centre: float32 sums of 25 texels against double, where ε keeps the system far from
    // singular; 1e-4 still fails a wrong window, tap or sign by orders of magnitude.
    const GuidedMatteModel ours = model();
    const GuidedMatteModel reference
        = guidedMatteModel(guide, steadied, fx::matte::kGuideRadius, fx::matte::kGuideEpsilon);
    double worst = 0.0;
    for (int y = 0; y < kMatteHeight; ++y)
        for (int x = 0; x < kMatteWidth; ++x) {
            const double u = (x + 0.5) / kMatteWidth, v = 1.0 - (y + 0.5) / kMatteHeight;
            const std::array<double, 3> rgb{guide.at(y, x, 0), guide.at(y, x, 1), guide.at(y, x, 2)};
            worst = std::max(worst, std::fabs(ours.matteAt(u, v, rgb) - reference.matteAt(u, v, rgb)));
        }
    EXPECT_LE(worst, 1e-4);
}

TEST_F(MatteRefinementGLTest, TheRefinedEdgeLiesOnThePicturesEdge)
{
    const std::vector<unsigned char> picture = makePicture(cardAndWall);
    const std::vector<float> matte = makeMatte(offsetStep);
    ASSERT_TRUE(run(picture, matte, 0.0f));
    const GuidedMatteModel ours = model();
    // Along a row through the middle, at the picture's own pixels: where the matte, read as the
    // shaders read it, falls through one half.
    const int row = kPictureHeight / 2;
    auto crossing = [&](const std::function<double(double u, double v, int x)>& at) {
        for (int x = 1; x < kPictureWidth; ++x) {
            const double v = 1.0 - (row + 0.5) / kPictureHeight;
            if (at((x - 0.5) / kPictureWidth, v, x - 1) >= 0.5 && at((x + 0.5) / kPictureWidth, v, x) < 0.5)
                return x;
        }
        return -1;
    };
    const int refined = crossing([&](double u, double v, int x) {
        std::array<double, 3> rgb;
        for (int c = 0; c < 3; ++c)
            rgb[c] = picture[(static_cast<size_t>(kPictureHeight - 1 - row) * kPictureWidth + x) * 4 + c] / 255.0;
        return ours.matteAt(u, v, rgb);
    });
    const int raw = crossing([&](double u, double, int) {
        const double t = u * kMatteWidth - 0.5;
        const int x0 = std::clamp(static_cast<int>(std::floor(t)), 0, kMatteWidth - 1);
        const int x1 = std::min(x0 + 1, kMatteWidth - 1);
        const double f = std::clamp(t - std::floor(t), 0.0, 1.0);
        return offsetStep(x0, 0) * (1 - f) + offsetStep(x1, 0) * f;
    });
    EXPECT_GE(raw, kEdge + 3) << "the network's matte is off the edge";
    EXPECT_GE(refined, kEdge) << "the card is the subject";
    EXPECT_LE(refined, kEdge + 1) << "the refined matte falls at the picture's edge (raw: " << raw << ")";
}

TEST_F(MatteRefinementGLTest, StillTexelsAreHeldAndChangedOnesTakeTheNewMatteAtOnce)
{
    const std::vector<unsigned char> still = makePicture(cardAndWall);
    // The same picture with its top half changed well past what counts as moving.
    const std::vector<unsigned char> changed = makePicture([](int x, int y) {
        std::array<int, 3> c = cardAndWall(x, y);
        if (y < kPictureHeight / 2)
            for (int& k : c)
                k = 255 - k;
        return c;
    });
    const float hold = 0.6f;
    auto flat = [](float value) { return makeMatte([value](int, int) { return value; }); };
    auto matteOfState = [&](int x, int y) { return state()[static_cast<size_t>(y) * kMatteWidth + x][3]; };

    ASSERT_TRUE(run(still, flat(0.2f), hold));
    EXPECT_FLOAT_EQ(matteOfState(10, 30), 0.2f) << "the first run after Create keeps nothing";
    ASSERT_TRUE(run(still, flat(0.9f), hold));
    const float held = 0.9f * (1 - hold) + 0.2f * hold;
    EXPECT_NEAR(matteOfState(10, 30), held, 1e-6);
    EXPECT_NEAR(matteOfState(10, 2), held, 1e-6);

    // The top half changed: its texels (clear of the half's boundary) take the new matte as it is.
    ASSERT_TRUE(run(changed, flat(0.0f), hold));
    const std::vector<std::array<float, 4>> s = state();
    for (int y : {0, 5, kMatteHeight / 2 - 2})
        EXPECT_EQ(s[static_cast<size_t>(y) * kMatteWidth + 10][3], 0.0f) << "row " << y;
    for (int y : {kMatteHeight / 2 + 1, kMatteHeight - 1})
        EXPECT_NEAR(s[static_cast<size_t>(y) * kMatteWidth + 10][3], held * hold, 1e-6) << "row " << y;

    // A fresh start keeps nothing of before, even on a still picture.
    refinement_.Restart();
    ASSERT_TRUE(run(changed, flat(0.7f), hold));
    EXPECT_FLOAT_EQ(matteOfState(10, 30), 0.7f);
}

// Over a few frames of a picture in which one block moves once: the tiles' matte counts nowhere
// on a fresh history, then where the block moved and as far as the motion's reach around it,
// fading as the picture holds still except where it already found someone; the frame's matte
// counts everywhere. The GPU's steadied
// matte and its memory of motion against the CPU reference at every texel.
TEST_F(MatteRefinementGLTest, TheCropsCountWhereThePictureHasMovedLatelyOrSomeoneWasConfirmed)
{
    // Texels [16, 24) × [8, 16) of the matte, whole 4 × 4 blocks of the picture.
    auto inBlock = [](int x, int y) { return x >= 64 && x < 96 && y >= 32 && y < 64; };
    const std::vector<unsigned char> before = makePicture(cardAndWall);
    const std::vector<unsigned char> after = makePicture([&](int x, int y) {
        std::array<int, 3> c = cardAndWall(x, y);
        if (inBlock(x, y))
            for (int& k : c)
                k = 255 - k;
        return c;
    });
    // One crop finds 0.8 everywhere; in the second case a second crop agrees on the right half.
    auto mergedOf = [](const std::vector<float>& texels) {
        ReferenceTensor merged = makeTensor({kMatteHeight, kMatteWidth, 4});
        merged.values = texels;
        return merged;
    };
    const std::vector<float> oneCrop = makeMattes([](int, int) { return 0.1f; }, [](int, int) { return 0.8f; });
    // Two crops agree on the right half; one of them, a tall crop, finds someone a little further
    // left too. Then two small crops agree everywhere: they confirm no one anew.
    constexpr int foundFrom = kMatteWidth / 2 - 4 * fx::matte::kConfirmedReach;
    auto tallFinding = [](int x, int) { return x >= foundFrom ? 0.8f : 0.0f; };
    const std::vector<float> twoAgree = makeMattes([](int, int) { return 0.1f; }, tallFinding,
        [](int x, int) { return x >= kMatteWidth / 2 ? 0.8f : 0.0f; }, tallFinding);
    auto everywhere = [](int, int) { return 0.8f; };
    const std::vector<float> smallOnesAgree = makeMattes([](int, int) { return 0.1f; }, everywhere, everywhere);

    const float hold = 0.5f, fade = 0.6f, confirmedFade = 0.9f;
    MatteHistorySettings settings{
        fx::matte::kStillBelow, fx::matte::kMovingAbove, hold, fade, fx::matte::kMotionReach, confirmedFade,
        fx::matte::kConfirmedReach, fx::matte::kAgreedWhereMovedAbove, fx::matte::kAgreedWithin};
    struct Frame {
        const char* what;
        const std::vector<unsigned char>* picture;
        const std::vector<float>* mattes;
        bool restart;
    };
    const Frame frames[] = {
        {"a fresh history", &before, &oneCrop, false},
        {"the block moved", &after, &oneCrop, false},
        {"held still once", &after, &oneCrop, false},
        {"held still twice", &after, &oneCrop, false},
        {"moved after a restart", &before, &oneCrop, true},
        {"two crops agree", &before, &twoAgree, false},
        {"still, two crops agree", &before, &twoAgree, false},
        {"two small crops agree after a restart", &before, &smallOnesAgree, true},
        {"the block moved, two small crops agree", &after, &smallOnesAgree, false},
        {"still, two small crops agree", &after, &smallOnesAgree, false},
    };
    std::unique_ptr<MatteHistory> history;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.what);
        if (frame.restart) {
            refinement_.Restart();
            history.reset();
        }
        ASSERT_TRUE(run(*frame.picture, *frame.mattes, hold, fade, confirmedFade));
        const ReferenceTensor picture
            = referenceInput(*frame.picture, kPictureWidth, kPictureHeight, {kMatteHeight, kMatteWidth, 3});
        history = std::make_unique<MatteHistory>(
            nextMatteHistory(history.get(), picture, mergedOf(*frame.mattes), settings));

        // Motion and confirmation in half floats (11 significant bits); the matte blends in float.
        const std::vector<std::array<float, 4>> s = state();
        const std::vector<std::array<float, 4>> motion
            = readTexels(refinement_.MotionTexture(), kMatteWidth, kMatteHeight);
        double worstMatte = 0.0, worstMotion = 0.0, worstConfirmed = 0.0;
        for (int y = 0; y < kMatteHeight; ++y)
            for (int x = 0; x < kMatteWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * kMatteWidth + x;
                worstMatte = std::max(worstMatte, double(std::fabs(s[i][3] - history->matte.at(y, x, 0))));
                worstMotion = std::max(worstMotion, double(std::fabs(motion[i][0] - history->motion.at(y, x, 0))));
                worstConfirmed
                    = std::max(worstConfirmed, double(std::fabs(motion[i][3] - history->confirmed.at(y, x, 0))));
            }
        EXPECT_LE(worstMatte, 1e-3);
        EXPECT_LE(worstMotion, 1e-3);
        EXPECT_LE(worstConfirmed, 1e-3);
    }
    // What the reference says, spelt out for the frame after the block moved: the crop's 0.8 in
    // the block; within the reach of it too, but steadied there (its picture held still); the
    // frame's 0.1 beyond.
    auto next = [&](const std::vector<unsigned char>& picture, const std::vector<float>& mattes) {
        history = std::make_unique<MatteHistory>(nextMatteHistory(history.get(),
            referenceInput(picture, kPictureWidth, kPictureHeight, {kMatteHeight, kMatteWidth, 3}), mergedOf(mattes),
            settings));
    };
    history.reset();
    for (const std::vector<unsigned char>* picture : {&before, &after})
        next(*picture, oneCrop);
    EXPECT_NEAR(history->matte.at(12, 20, 0), 0.8, 1e-6);
    EXPECT_NEAR(history->matte.at(12, 16 - fx::matte::kMotionReach, 0), 0.8 * (1 - hold) + 0.1 * hold, 1e-6);
    EXPECT_NEAR(history->matte.at(12, 16 - fx::matte::kMotionReach - 1, 0), 0.1, 1e-6);
    EXPECT_NEAR(history->matte.at(30, 50, 0), 0.1, 1e-6);
    // Held still, the block stays found while its confirmation lasts (0.9 a frame: 6 frames above
    // one half) and is let go after: a mark the network never confirms again fades.
    for (int still = 0; still < 6; ++still)
        next(after, oneCrop);
    EXPECT_NEAR(history->matte.at(12, 20, 0), 0.8, 1e-6);
    for (int still = 0; still < 14; ++still)
        next(after, oneCrop);
    EXPECT_LT(history->matte.at(12, 20, 0), 0.11);
    // Where two crops agree the crops' finding counts with no motion at all, and keeps counting;
    // the confirmation spreads through what they find, kConfirmedReach texels a frame (fading as
    // it goes), and no further.
    history.reset();
    const int edge = kMatteWidth / 2;
    for (int still = 0; still < 3; ++still)
        next(before, twoAgree);
    EXPECT_NEAR(history->matte.at(12, 50, 0), 0.8, 1e-6);
    EXPECT_GT(history->confirmed.at(12, edge - 2 * fx::matte::kConfirmedReach, 0), 0.5) << "two frames of spreading";
    EXPECT_LT(history->confirmed.at(12, edge - 2 * fx::matte::kConfirmedReach - 1, 0), 0.5);
    for (int still = 0; still < 20; ++still)
        next(before, twoAgree);
    EXPECT_NEAR(history->matte.at(12, foundFrom, 0), 0.8, 1e-4) << "steadied up from the frame's 0.1";
    EXPECT_NEAR(history->matte.at(12, foundFrom - 1, 0), 0.1, 1e-6);
    EXPECT_NEAR(history->matte.at(12, 10, 0), 0.1, 1e-6);
    // Two small crops that agree confirm no one anew (on a still picture the network marks the
    // same blob in every view of it), but keep confirmed whom the motion once confirmed, for as
    // long as they agree.
    history.reset();
    for (int still = 0; still < 20; ++still)
        next(before, smallOnesAgree);
    EXPECT_NEAR(history->matte.at(12, 20, 0), 0.1, 1e-6);
    next(after, smallOnesAgree);
    for (int still = 0; still < 20; ++still)
        next(after, smallOnesAgree);
    EXPECT_NEAR(history->matte.at(12, 20, 0), 0.8, 1e-4) << "in the block that moved";
    EXPECT_NEAR(history->matte.at(30, 50, 0), 0.1, 1e-6) << "far from it";
}

// The frames the model's own solution recorded, through the plugin's whole path (the network
// on the frame and its crops, the merge, the refinement), read at the matte's texel centres in
// the picture's colour there. Each is a first frame: the crops count only where the frame's own
// matte confirms someone (no motion is known yet). Where the recorded mask shows someone close to the camera, the refined matte keeps
// that person: it is not the recorded matte (its edges follow the picture), so it is held a
// little below the network's own agreement (0.998 IoU). Frames of people far off are printed,
// not held.
TEST_F(MatteRefinementGLTest, TheWholePathKeepsTheCloseUpsOfTheRecordedMasks)
{
    // As the plugin makes it on a first frame: the frame and the visiting crop's first place,
    // merged, refined.
    fx::matte::CropPlacement placement;
    ASSERT_TRUE(placement.Create(fx::matte::personMatteNetwork().tensors[fx::matte::personMatteNetwork().output].width,
        fx::matte::personMatteNetwork().tensors[fx::matte::personMatteNetwork().output].height));
    fx::matte::PersonMatteGL network(fx::matte::kPictures);
    ASSERT_TRUE(network.InitGL());
    const fx::matte::Network& description = fx::matte::personMatteNetwork();
    const fx::matte::TensorShape& shape = description.tensors[description.output];
    fx::matte::MatteTiles tiles;
    ASSERT_TRUE(tiles.Create(shape.width, shape.height, fx::matte::kPictures));
    MatteRefinement refinement;
    ASSERT_TRUE(refinement.Create(shape.width, shape.height));
    // A recorded subject of this many pixels (of 256 × 144) is someone close to the camera.
    constexpr long kCloseUpPixels = 4000;
    int closeUps = 0;
    for (const char* name : kOracleFrames) {
        SCOPED_TRACE(name);
        const OracleImage mask = loadOracleImage("masks", name, 1);
        const OracleImage doubled = doubledBottomUp(loadOracleImage("frames", name, 3));
        ASSERT_FALSE(mask.pixels.empty() || doubled.pixels.empty());
        hostlib::HostTexture input;
        ASSERT_TRUE(input.createRGBA8(
            static_cast<uint32_t>(doubled.width), static_cast<uint32_t>(doubled.height), doubled.pixels.data()));
        placement.Restart();
        placement.Run(nullptr, fx::matte::visitingCrop(0), quad_);
        ASSERT_TRUE(network.Run(
            input.handle(), doubled.width, doubled.height, 1.0f, 1.0f, quad_, placement.CropsTexture()));
        tiles.Run(network.MatteTexture(), placement.CropsTexture(), quad_);
        refinement.Restart();
        refinement.Run(tiles.MatteTexture(), placement.CropsTexture(),
            fx::matte::MattePicture{input.handle(), doubled.width, doubled.height, 1.0f, 1.0f}, 0.0f, 0.0f, 0.0f, 0.0f, quad_);
        input.release();

        const std::vector<std::array<float, 4>> state
            = readTexels(refinement.StateTexture(), shape.width, shape.height);
        const std::vector<std::array<float, 4>> model
            = readTexels(refinement.ModelTexture(), shape.width, shape.height);
        std::vector<float> refined(state.size());
        for (size_t i = 0; i < state.size(); ++i) {
            const std::array<float, 4>& m = model[i];
            const double q = m[0] * state[i][0] + m[1] * state[i][1] + m[2] * state[i][2] + 1.0 - m[3];
            refined[i] = static_cast<float>(std::clamp(q, 0.0, 1.0));
        }
        const MaskAgreement agreement = compareWithOracle(mask, refined);
        std::printf(
            "%s: refined matte against the recorded mask: mean |difference| %.4f, IoU at 0.5 %.3f (%d pixels)\n", name,
            agreement.meanAbsoluteDifference, agreement.iou(), agreement.unionCount);
        const auto recordedPixels
            = std::count_if(mask.pixels.begin(), mask.pixels.end(), [](unsigned char p) { return p >= 128; });
        if (recordedPixels < kCloseUpPixels)
            continue;
        ++closeUps;
        // Measured 0.974 / 0.0051 (messi5) and 0.983 / 0.0062 (megamind-005).
        EXPECT_GE(agreement.iou(), 0.95);
        EXPECT_LE(agreement.meanAbsoluteDifference, 0.01);
    }
    EXPECT_EQ(closeUps, 2) << "messi5 and megamind-005";
    refinement.Release();
    tiles.Release();
    placement.Release();
    network.DeInitGL();
}

}  // namespace
}  // namespace qp::test
