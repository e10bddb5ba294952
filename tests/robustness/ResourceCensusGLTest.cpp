// No leak: after DeInitGL every GL object the instance made is gone, whatever it switched on,
// and every call on the way (InitGL, frames, DeInitGL) leaves the host's GL state as it was.
// Many create/destroy cycles leave the GL object census and the heap flat.
#include "tests/robustness/RobustnessSupport.h"

namespace {

using hostlib::result::kSuccess;

constexpr uint32_t kFrameW = 48, kFrameH = 32;

class FeatureCensusGLTest : public qptest::GLTest, public ::testing::WithParamInterface<robust::Feature> {};

TEST_P(FeatureCensusGLTest, DeInitGLLeavesTheContextAsItWas)
{
    const robust::Feature& feature = GetParam();
    robust::HostScene scene;
    ASSERT_TRUE(scene.create(kFrameW, kFrameH));
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();

    auto instance = instantiate(feature.viewportWidth, feature.viewportHeight);  // checks InitGL's state
    ASSERT_TRUE(instance);
    robust::apply(*instance, feature.settings);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(scene.frame(*instance, frame, feature.viewportWidth, feature.viewportHeight), kSuccess);
        EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
    }
    const hostlib::GLObjectCensus during = hostlib::countGLObjects();
    EXPECT_GT(during.textures, before.textures);
    EXPECT_GT(during.programs, before.programs);
    EXPECT_GT(during.queries, before.queries) << "timing and the performance log are on in this binary";

    EXPECT_CLEAN_GL(instance->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), before) << "left behind: " << hostlib::describe(hostlib::countGLObjects())
                                                 << "\nbefore: " << hostlib::describe(before);
    scene.release();
}

INSTANTIATE_TEST_SUITE_P(Features, FeatureCensusGLTest, ::testing::ValuesIn(robust::featureCombinations()),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A thousand instantiate/deinstantiate pairs (InitGL and DeInitGL each time) next to an
// instance that keeps the linked programs cached, as a host with one effect loaded would.
// No frames: the cycle is what is measured, and llvmpipe draws slowly.
using CycleGLTest = qptest::GLTest;

TEST_F(CycleGLTest, AThousandInitGLDeInitGLCyclesLeaveNothingBehind)
{
    auto keeper = instantiate(kFrameW, kFrameH);
    ASSERT_TRUE(keeper);
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    long long heapAfterWarmUp = -1;
    constexpr int kCycles = 1000, kWarmUp = 100;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        std::string error;
        auto instance = hostlib::PluginInstance::create(plugin(), kFrameW, kFrameH, &error);
        ASSERT_TRUE(instance) << "cycle " << cycle << ": " << error;
        ASSERT_EQ(instance->deinstantiate(), kSuccess);
        if (cycle + 1 == kWarmUp)
            heapAfterWarmUp = robust::heapInUse();
    }
    EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
    if (heapAfterWarmUp >= 0) {
        // 900 cycles; a leak of a single parameter object or source text per cycle is far above this.
        const long long growth = robust::heapInUse() - heapAfterWarmUp;
        EXPECT_LT(growth, 128 * 1024) << "heap grew by " << growth << " bytes over " << kCycles - kWarmUp << " cycles";
    }
    EXPECT_CLEAN_GL(keeper->deinstantiate());
}

TEST_F(CycleGLTest, AThousandInitialiseDeinitialiseCyclesLeaveTheHeapFlat)
{
    // Codes 34 and 2 build and drop the instance that answers parameter questions.
    long long heapAfterWarmUp = -1;
    constexpr int kCycles = 1000, kWarmUp = 100;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        std::string error;
        ASSERT_TRUE(plugin().initialise(&error)) << error;
        ASSERT_EQ(plugin().parameterCount(), robust::param::kCount);
        plugin().deinitialise();
        if (cycle + 1 == kWarmUp)
            heapAfterWarmUp = robust::heapInUse();
    }
    if (heapAfterWarmUp >= 0) {
        const long long growth = robust::heapInUse() - heapAfterWarmUp;
        EXPECT_LT(growth, 64 * 1024) << "heap grew by " << growth << " bytes";
    }
    std::string error;
    ASSERT_TRUE(plugin().initialise(&error)) << error;
}

}  // namespace
