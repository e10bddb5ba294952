// Many instances: eight on one context at different sizes and settings, drawn in turn, each
// draw exactly what it draws alone; instances on two contexts share nothing; and an instance
// deinstantiated while another context is current touches nothing of that context.
#include "tests/robustness/RobustnessSupport.h"

#include <algorithm>
#include <cstdlib>

namespace {

using hostlib::result::kFail;
using hostlib::result::kSuccess;
namespace param = robust::param;

struct Slot {
    const char* name;
    uint32_t width, height;
    robust::Settings settings;
};

const std::vector<Slot>& eightSlots()
{
    static const std::vector<Slot> slots = {
        {"defaults", 64, 48, {}},
        {"half scale", 64, 48, {{param::kRenderScale, robust::kHalfScale}}},
        {"half scale, wider", 96, 64, {{param::kRenderScale, robust::kHalfScale}}},
        {"half scale again", 64, 48, {{param::kRenderScale, robust::kHalfScale}, {param::kShapes, 1.0f}}},
        {"person scope", 80, 45, {{param::kScope, 1.0f}, {param::kEdgeSmooth, 0.9f}}},
        {"motion reveal", 64, 48, {{param::kMotionMode, 1.0f}, {param::kInertia, 2.0f}}},
        {"leaf paper debris", 48, 48, {{param::kMaterial, robust::kLeafPaper}, {param::kDebris, 1.0f}}},
        {"studio", 72, 40, {{param::kStudio3D, 0.8f}, {param::kVolume3D, 0.6f}, {param::kRenderScale, 2.0f}}},
    };
    return slots;
}

constexpr int kFrames = 2;

struct Running {
    std::unique_ptr<hostlib::PluginInstance> instance;
    robust::HostScene scene;
};

class ManyInstancesGLTest : public qptest::GLTest {
protected:
    // Instantiates the slot, with its own input and output of the slot's size.
    bool start(const Slot& slot, Running& run)
    {
        run.instance = instantiate(slot.width, slot.height);
        if (!run.instance || !run.scene.create(slot.width, slot.height))
            return false;
        robust::apply(*run.instance, slot.settings);
        return true;
    }
    static void finish(Running& run)
    {
        EXPECT_CLEAN_GL(run.instance->deinstantiate());
        run.scene.release();
    }
    static void drawFrame(Running& run, int frame)
    {
        EXPECT_EQ(run.scene.frame(*run.instance, frame), kSuccess);
        EXPECT_TRUE(run.instance->lastCallReport().clean()) << run.instance->lastCallReport().describe();
    }
};

TEST_F(ManyInstancesGLTest, EightInstancesOnOneContextDrawWhatEachDrawsAlone)
{
    const auto& slots = eightSlots();
    // Alone. A ninth instance keeps the programs linked between the solo runs (and is never
    // drawn with), so that the solo runs and the shared run use the same programs.
    auto keeper = instantiate(32, 32);
    ASSERT_TRUE(keeper);
    std::vector<std::vector<uint8_t>> alone;
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.name);
        Running run;
        ASSERT_TRUE(start(slot, run));
        for (int frame = 0; frame < kFrames; ++frame)
            drawFrame(run, frame);
        alone.push_back(run.scene.output.readRGBA8());
        finish(run);
    }

    // Together, frame by frame in turn.
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    std::vector<Running> runs(slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        ASSERT_TRUE(start(slots[i], runs[i])) << slots[i].name;
    for (int frame = 0; frame < kFrames; ++frame)
        for (size_t i = 0; i < slots.size(); ++i) {
            SCOPED_TRACE(slots[i].name);
            drawFrame(runs[i], frame);
        }
    // Every program is linked once for the context: the ninth instance holds the nine built at
    // InitGL and the main program's variant for the defaults; the others may add only the lazily
    // built ones (reveal, blit and six for debris) and one variant for each other combination of
    // switches they use (shapes on; the person scope; motion reveal with inertia; both
    // relightings): four.
    EXPECT_LE(hostlib::countGLObjects().programs - before.programs, 8 + 4);
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(slots[i].name);
        const auto together = runs[i].scene.output.readRGBA8();
        ASSERT_EQ(together.size(), alone[i].size());
        size_t differing = 0, first = together.size();
        for (size_t k = 0; k < together.size(); ++k)
            if (together[k] != alone[i][k]) {
                ++differing;
                first = std::min(first, k);
            }
        // Same programs, same inputs, same host time: nothing may carry over from a neighbour.
        EXPECT_EQ(differing, 0u) << "first difference at pixel " << first / 4 << " channel " << first % 4;
    }

    // Slots 1 and 3 borrow one pool target (both draw 32 × 24). Dropping slot 1 takes its
    // eighteen field textures, the one it reads as "no person matte" and its scene's two, not the
    // target slot 3 still holds...
    constexpr int kFieldTextures = 18 + 1, kSceneTextures = 2;
    const int withAll = hostlib::countGLObjects().textures;
    finish(runs[1]);
    EXPECT_EQ(withAll - hostlib::countGLObjects().textures, kFieldTextures + kSceneTextures);
    drawFrame(runs[3], kFrames);
    // ...and dropping slot 3 takes the target with it.
    const int withoutSlot1 = hostlib::countGLObjects().textures;
    finish(runs[3]);
    EXPECT_EQ(withoutSlot1 - hostlib::countGLObjects().textures, kFieldTextures + kSceneTextures + 1);
    for (size_t i = 0; i < slots.size(); ++i)
        if (i != 1 && i != 3)
            finish(runs[i]);
    EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
    EXPECT_CLEAN_GL(keeper->deinstantiate());
}

class TwoContextsGLTest : public qptest::GLTest {
protected:
    void SetUp() override
    {
        qptest::GLTest::SetUp();
        std::string error;
        other_ = hostlib::HeadlessGLContext::create(&error);
        ASSERT_TRUE(other_) << error;
        ASSERT_TRUE(other_->makeCurrent());
        hostlib::setHostDefaultState();
        ASSERT_TRUE(context().makeCurrent());
    }
    void TearDown() override
    {
        hostlib::HeadlessGLContext::clearCurrent();
        other_.reset();
        ASSERT_TRUE(context().makeCurrent());
    }
    std::unique_ptr<hostlib::HeadlessGLContext> other_;
};

TEST_F(TwoContextsGLTest, InstancesOnTwoContextsShareNothing)
{
    const robust::Feature& everything = robust::featureCombinations().back();
    robust::HostScene sceneA, sceneB;
    ASSERT_TRUE(sceneA.create(48, 32));
    const hostlib::GLObjectCensus baseA = hostlib::countGLObjects();
    auto onA = instantiate(48, 32);
    ASSERT_TRUE(onA);
    robust::apply(*onA, everything.settings);
    robust::apply(*onA, {{param::kRenderScale, robust::kHalfScale}});
    for (int frame = 0; frame < robust::kFramesToASteadyCensus; ++frame)
        ASSERT_EQ(sceneA.frame(*onA, frame), kSuccess);
    const hostlib::GLObjectCensus withA = hostlib::countGLObjects();

    ASSERT_TRUE(other_->makeCurrent());
    ASSERT_TRUE(sceneB.create(48, 32));
    const hostlib::GLObjectCensus baseB = hostlib::countGLObjects();
    auto onB = instantiate(48, 32);
    ASSERT_TRUE(onB);
    robust::apply(*onB, everything.settings);
    robust::apply(*onB, {{param::kRenderScale, robust::kHalfScale}});
    // Same size, same texts: still its own programs and its own pool target.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(other_->makeCurrent());
        EXPECT_EQ(sceneB.frame(*onB, frame), kSuccess);
        EXPECT_TRUE(onB->lastCallReport().clean()) << onB->lastCallReport().describe();
        ASSERT_TRUE(context().makeCurrent());
        EXPECT_EQ(sceneA.frame(*onA, robust::kFramesToASteadyCensus + frame), kSuccess);
        EXPECT_TRUE(onA->lastCallReport().clean()) << onA->lastCallReport().describe();
    }
    EXPECT_EQ(hostlib::countGLObjects(), withA) << "the other context's work changed this one";
    ASSERT_TRUE(other_->makeCurrent());
    EXPECT_EQ(hostlib::countGLObjects().programs - baseB.programs, withA.programs - baseA.programs);

    // An instance is drawn only with its own context current: elsewhere its names would be
    // another context's objects.
    ASSERT_TRUE(other_->makeCurrent());
    EXPECT_EQ(sceneB.frame(*onA, 5), kFail);
    EXPECT_TRUE(onA->lastCallReport().clean()) << onA->lastCallReport().describe();

    EXPECT_CLEAN_GL(onB->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), baseB);
    sceneB.release();
    ASSERT_TRUE(context().makeCurrent());
    EXPECT_EQ(hostlib::countGLObjects(), withA);
    EXPECT_CLEAN_GL(onA->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), baseA);
    sceneA.release();
}

// A host that deinstantiates with the wrong context current (or none). The instance's names
// would name other objects there, so nothing is deleted until its own context is current at
// a later GL call; then everything goes.
TEST_F(TwoContextsGLTest, DeInitGLUnderAnotherContextWaitsForItsOwn)
{
    const robust::Feature& everything = robust::featureCombinations().back();
    robust::HostScene sceneA, sceneB;
    ASSERT_TRUE(sceneA.create(48, 32));
    const hostlib::GLObjectCensus baseA = hostlib::countGLObjects();
    auto onA = instantiate(48, 32);
    auto secondOnA = instantiate(48, 32);
    ASSERT_TRUE(onA && secondOnA);
    robust::apply(*onA, everything.settings);
    robust::apply(*onA, {{param::kRenderScale, robust::kHalfScale}});
    robust::apply(*secondOnA, {{param::kRenderScale, robust::kHalfScale}});
    for (int frame = 0; frame < robust::kFramesToASteadyCensus; ++frame) {
        ASSERT_EQ(sceneA.frame(*onA, frame), kSuccess);
        ASSERT_EQ(sceneA.frame(*secondOnA, frame), kSuccess);
    }
    const hostlib::GLObjectCensus withBoth = hostlib::countGLObjects();

    // The other context holds objects of the same kinds and low names, which a wrong delete hits.
    ASSERT_TRUE(other_->makeCurrent());
    ASSERT_TRUE(sceneB.create(48, 32));
    auto onB = instantiate(48, 32);
    ASSERT_TRUE(onB);
    robust::apply(*onB, everything.settings);
    robust::apply(*onB, {{param::kRenderScale, robust::kHalfScale}});
    for (int frame = 0; frame < robust::kFramesToASteadyCensus; ++frame)
        ASSERT_EQ(sceneB.frame(*onB, frame), kSuccess);
    const hostlib::GLObjectCensus withB = hostlib::countGLObjects();

    void* const idA = onA->id();
    uint32_t answer = kFail;
    EXPECT_CLEAN_GL(answer = onA->deinstantiate());  // B's state is what the check watches
    EXPECT_EQ(answer, kSuccess);
    EXPECT_EQ(hostlib::countGLObjects(), withB) << "deleted in the wrong context";
    EXPECT_EQ(plugin().callU(hostlib::code::kGetParameter, 0, idA).UIntValue, kFail) << "gone for the host";
    // B's own objects are intact: it still draws, and the census is what it was.
    EXPECT_EQ(sceneB.frame(*onB, robust::kFramesToASteadyCensus), kSuccess);
    EXPECT_TRUE(onB->lastCallReport().clean()) << onB->lastCallReport().describe();
    EXPECT_EQ(hostlib::countGLObjects(), withB);

    // With no context current at all.
    void* const idSecond = secondOnA->id();
    hostlib::HeadlessGLContext::clearCurrent();
    EXPECT_EQ(plugin().callU(hostlib::code::kDeinstantiateGL, 0, idSecond).UIntValue, kSuccess);

    // Back on A: untouched until the next GL call of the plugin there, which cleans up.
    ASSERT_TRUE(context().makeCurrent());
    EXPECT_EQ(hostlib::countGLObjects(), withBoth);
    auto later = instantiate(48, 32);
    ASSERT_TRUE(later);
    EXPECT_CLEAN_GL(later->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), baseA) << hostlib::describe(hostlib::countGLObjects());

    ASSERT_TRUE(other_->makeCurrent());
    EXPECT_EQ(hostlib::countGLObjects(), withB);
    EXPECT_CLEAN_GL(onB->deinstantiate());
    sceneB.release();
    ASSERT_TRUE(context().makeCurrent());
    sceneA.release();
    // secondOnA was deinstantiated behind its back (no context, no state check possible); its
    // holder says so on the standard error stream when it goes.
}

}  // namespace
