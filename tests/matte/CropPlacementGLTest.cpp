// The crops' placement (matte/CropPlacement) on a headless context: its occupancy grid and crops
// against the CPU reference over runs that open, keep, move and release crops; a crop following
// a figure across the frame and releasing it when it leaves; and the visiting crop's schedule.
#include "CropPlacementReference.h"
#include "MatteGLTest.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "matte/CropPlacement.h"
#include "tools/hostlib/HostTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace qp::test {
namespace {

constexpr int kWidth = 256, kHeight = 144;

// Someone as a block of the steadied matte, in texels from the top left.
struct Block {
    int left, top, right, bottom;
};

struct Scene {
    std::vector<Block> steadied, moved, found;
};

PlacementEvidence evidenceOf(const Scene& scene)
{
    PlacementEvidence e;
    e.width = kWidth;
    e.height = kHeight;
    const size_t texels = static_cast<size_t>(kWidth) * kHeight;
    e.steadied.assign(texels, 0.0f);
    e.moved.assign(texels, 0.0f);
    e.found.assign(texels, 0.0f);
    auto paint = [](std::vector<float>& channel, const std::vector<Block>& blocks) {
        for (const Block& b : blocks)
            for (int y = std::max(b.top, 0); y < std::min(b.bottom, kHeight); ++y)
                for (int x = std::max(b.left, 0); x < std::min(b.right, kWidth); ++x)
                    channel[static_cast<size_t>(y) * kWidth + x] = 0.9f;
    };
    paint(e.steadied, scene.steadied);
    paint(e.moved, scene.moved);
    paint(e.found, scene.found);
    return e;
}

class CropPlacementGLTest : public MatteGLTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quad_.Initialise());
        ASSERT_TRUE(placement_.Create(kWidth, kHeight));
    }
    void TearDown() override
    {
        placement_.Release();
        quad_.Release();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // One run of the placement on the evidence (as the refinement holds it: the steadied matte in
    // a of one texture, how far each texel moved in g and the crops' findings in b of another);
    // answers the crops and leaves the grid in grid_.
    std::vector<Crop> place(const PlacementEvidence* e, const Crop& visit)
    {
        hostlib::HostTexture steadied, motion;
        if (e) {
            std::vector<float> a(e->steadied.size() * 4, 0.0f), m(e->steadied.size() * 4, 0.0f);
            for (size_t i = 0; i < e->steadied.size(); ++i) {
                a[i * 4 + 3] = e->steadied[i];
                m[i * 4 + 1] = e->moved[i];
                m[i * 4 + 2] = e->found[i];
            }
            EXPECT_TRUE(steadied.createRGBA32F(kWidth, kHeight, a.data()));
            EXPECT_TRUE(motion.createRGBA32F(kWidth, kHeight, m.data()));
        }
        const fx::matte::CropEvidence evidence{steadied.handle(), motion.handle()};
        placement_.Run(e ? &evidence : nullptr, {visit[0], visit[1], visit[2], visit[3]}, quad_);
        steadied.release();
        motion.release();
        grid_ = readTexels(placement_.OccupancyTexture(), fx::matte::kGridColumns, fx::matte::kGridRows);
        std::vector<Crop> crops;
        for (const std::array<float, 4>& t : readTexels(placement_.CropsTexture(), 1, fx::matte::kPictures))
            crops.push_back({t[0], t[1], t[2], t[3]});
        return crops;
    }

    ffglex::FFGLScreenQuad quad_;
    fx::matte::CropPlacement placement_;
    std::vector<std::array<float, 4>> grid_;
};

void expectCropsNear(const std::vector<Crop>& ours, const std::vector<Crop>& expected)
{
    ASSERT_EQ(ours.size(), expected.size());
    for (size_t b = 0; b < ours.size(); ++b)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(ours[b][static_cast<size_t>(c)], expected[b][static_cast<size_t>(c)], 1e-5f)
                << "picture " << b << ", coordinate " << c;
}

bool isEmpty(const Crop& c) { return c[2] <= c[0]; }
bool contains(const Crop& c, float x, float y) { return x >= c[0] && x < c[2] && y >= c[1] && y < c[3]; }

// Five runs: a fresh one, then people found, one moving a little and one far, one gone, none.
TEST_F(CropPlacementGLTest, TheGridAndTheCropsAreTheReferencesAsPeopleComeMoveAndGo)
{
    const Block tall{40, 50, 52, 110}, small{180, 90, 186, 120}, smallFar{120, 90, 126, 120};
    const Block moving{120, 20, 130, 30}, foundOnce{220, 10, 230, 16};
    const std::vector<Scene> scenes = {
        {{tall, small}, {moving}, {foundOnce}},
        {{tall, small}, {moving}, {foundOnce}},
        {{{tall.left + 4, tall.top, tall.right + 4, tall.bottom}, smallFar}, {}, {}},
        {{tall}, {}, {}},
        {{}, {}, {}},
    };
    const Crop visit = {0.45f, 0.0f, 1.0f, 0.55f};
    std::vector<Crop> expected;
    for (size_t run = 0; run < scenes.size(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const PlacementEvidence evidence = evidenceOf(scenes[run]);
        const bool fresh = run == 0;
        const std::vector<Crop> ours = place(fresh ? nullptr : &evidence, visit);
        const std::vector<OccupancyCell> grid = occupancyGrid(evidence);
        if (!fresh)
            for (size_t i = 0; i < grid.size(); ++i) {
                EXPECT_NEAR(grid_[i][0], grid[i].share, 1e-6f) << "cell " << i;
                EXPECT_NEAR(grid_[i][1], grid[i].top, 1e-6f) << "cell " << i;
                EXPECT_NEAR(grid_[i][2], grid[i].bottom, 1e-6f) << "cell " << i;
                EXPECT_NEAR(grid_[i][3], grid[i].meanX, 1e-5f) << "cell " << i;
            }
        expected = placeCrops(grid, expected, visit, fresh);
        expectCropsNear(ours, expected);
        expected = ours;  // each run goes on from what the GPU placed
        EXPECT_EQ(ours[0], (Crop{0, 0, 1, 1}));
        EXPECT_EQ(ours[fx::matte::kVisitingSlot], visit);
    }
}

// Spelled out: what the runs above place, slot by slot.
TEST_F(CropPlacementGLTest, ACropIsSizedToItsPersonKeptThroughSmallMovesAndReleasedWhenTheyGo)
{
    // The small one beyond the tall one's crop, which would otherwise take it in.
    const Block tall{40, 50, 52, 110}, small{230, 90, 236, 120};
    const Crop none = {0, 0, 0, 0};
    place(nullptr, none);
    PlacementEvidence both = evidenceOf({{tall, small}, {}, {}});
    const std::vector<Crop> first = place(&both, none);
    // The tall one fills most cells; their crop: their 60 rows of 144 over the fill, at most the largest.
    EXPECT_NEAR(first[1][3] - first[1][1], std::min(60.0f / kHeight / fx::matte::kPersonFill, fx::matte::kLargestCrop),
        1e-5f);
    EXPECT_TRUE(contains(first[1], 46.0f / kWidth, 80.0f / kHeight));
    // The small one: its 30 rows over the fill.
    EXPECT_NEAR(first[2][3] - first[2][1], 30.0f / kHeight / fx::matte::kPersonFill, 1e-5f);
    EXPECT_TRUE(contains(first[2], 233.0f / kWidth, 105.0f / kHeight));
    EXPECT_TRUE(isEmpty(first[3]));
    EXPECT_TRUE(isEmpty(first[fx::matte::kVisitingSlot]));

    // The tall one a few texels on: the same crop. The small one gone: released.
    PlacementEvidence moved = evidenceOf({{{tall.left + 4, tall.top, tall.right + 4, tall.bottom}}, {}, {}});
    const std::vector<Crop> second = place(&moved, none);
    EXPECT_EQ(second[1], first[1]);
    EXPECT_TRUE(isEmpty(second[2]));
    // Nobody: every slot empty.
    PlacementEvidence nobody = evidenceOf({});
    const std::vector<Crop> third = place(&nobody, none);
    for (int k = 1; k <= fx::matte::kTrackingSlots; ++k)
        EXPECT_TRUE(isEmpty(third[static_cast<size_t>(k)])) << "slot " << k;
}

// A figure walks in from the left and out at the right, three texels a frame: one slot takes it,
// keeps it all the way (moving its crop along), and is empty the frame after it has gone.
TEST_F(CropPlacementGLTest, ACropFollowsAFigureAcrossTheFrameAndReleasesItWhenItLeaves)
{
    constexpr int kFigureWidth = 10, kFigureTop = 60, kFigureBottom = 96, kStep = 3;
    place(nullptr, {0, 0, 0, 0});
    std::vector<Crop> expected(fx::matte::kPictures, Crop{0, 0, 0, 0});
    std::set<float> lefts;
    int framesHeld = 0, framesInside = 0;
    bool releasedAfterLeaving = false;
    for (int left = -kFigureWidth; left <= kWidth + kStep; left += kStep) {
        SCOPED_TRACE("figure at " + std::to_string(left));
        const PlacementEvidence e = evidenceOf({{{left, kFigureTop, left + kFigureWidth, kFigureBottom}}, {}, {}});
        const std::vector<Crop> crops = place(&e, {0, 0, 0, 0});
        expected = placeCrops(occupancyGrid(e), expected, {0, 0, 0, 0}, false);
        expectCropsNear(crops, expected);
        expected = crops;
        for (int k = 2; k <= fx::matte::kTrackingSlots; ++k)
            EXPECT_TRUE(isEmpty(crops[static_cast<size_t>(k)])) << "one figure, one crop: slot " << k;
        const bool inside = left >= 0 && left + kFigureWidth <= kWidth;
        if (inside) {
            ++framesInside;
            const float x = (left + kFigureWidth / 2.0f) / kWidth, y = (kFigureTop + kFigureBottom) / 2.0f / kHeight;
            if (contains(crops[1], x, y))
                ++framesHeld;
            lefts.insert(crops[1][0]);
        }
        if (left >= kWidth)
            releasedAfterLeaving = isEmpty(crops[1]);
    }
    EXPECT_EQ(framesHeld, framesInside) << "the crop on the figure every frame it is wholly in the frame";
    EXPECT_GE(lefts.size(), 4u) << "the crop moved along with it";
    EXPECT_LE(lefts.size(), static_cast<size_t>(framesInside) / 3) << "in steps, not every frame";
    EXPECT_TRUE(releasedAfterLeaving);
}

// The visiting crop: at any frame rate, a visit every eighth of a second at the next place, so
// every place in under a second; empty in between. The places reach every corner.
TEST(VisitSchedule, VisitsEveryPlaceWithinASecondAtAnyFrameRate)
{
    for (const float fps : {24.0f, 60.0f, 144.0f}) {
        SCOPED_TRACE(fps);
        fx::matte::VisitSchedule schedule;
        std::set<std::pair<float, float>> places;
        int visits = 0;
        for (int frame = 0; frame < static_cast<int>(fps); ++frame) {
            const fx::matte::PictureCrop c = schedule.Advance(1.0f / fps);
            if (c.right <= c.left)
                continue;
            ++visits;
            places.insert({c.left, c.top});
            EXPECT_NEAR(c.right - c.left, fx::matte::kVisitSize, 1e-6f);
        }
        EXPECT_NEAR(visits, fx::matte::kVisitsPerSecond, 1.0);
        EXPECT_EQ(places.size(), static_cast<size_t>(fx::matte::kVisitColumns * fx::matte::kVisitRows));
    }
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < fx::matte::kVisitColumns * fx::matte::kVisitRows; ++i) {
        lowest = std::min({lowest, fx::matte::visitingCrop(i).left, fx::matte::visitingCrop(i).top});
        highest = std::max({highest, fx::matte::visitingCrop(i).right, fx::matte::visitingCrop(i).bottom});
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_NEAR(highest, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace qp::test
