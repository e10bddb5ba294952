// What the plugin receives from qp-render's host each frame, seen by the host library's
// stand-in plugin: the simulated time and beat, the input texture, and its picture read back.
#include "PluginHost.h"

#include "tests/hostlib/FakePluginProbe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace qprender {
namespace {

constexpr uint32_t kWidth = 32, kHeight = 16;

class PluginHostGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        host_ = PluginHost::open(QP_FAKE_PLUGIN_PATH, kWidth, kHeight, &error);
        ASSERT_TRUE(host_) << error;
        // The same library, already loaded by the host: its recorder is reached directly.
        library_ = ::dlopen(QP_FAKE_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
        // RTLD_NOLOAD yields a handle only for a library already in the process, so null here
        // means the host did not load this path.
        ASSERT_TRUE(library_);
        reset_ = reinterpret_cast<FakePluginResetFunction>(::dlsym(library_, "fakePluginReset"));
        ASSERT_TRUE(reset_);
    }
    // GoogleTest calls this even after a failed ASSERT in SetUp, so either member may still be
    // null.
    void TearDown() override
    {
        if (host_)
            host_->close();
        if (library_)
            ::dlclose(library_);
    }

    std::unique_ptr<PluginHost> host_;
    void* library_ = nullptr;
    FakePluginResetFunction reset_ = nullptr;
};

TEST_F(PluginHostGLTest, EachFrameSendsItsHostTimeAndBeatThenProcessesTheInput)
{
    // The probe is read live: with no reset inside the loop, processCount climbs from 1 to 4.
    fake_plugin::Probe* probe = reset_(static_cast<int>(fake_plugin::Mode::Sensible));
    const HostClock clock(10.0, 120.0, 3.0);
    const std::vector<uint8_t> input(kWidth * kHeight * 4, 0);
    std::vector<uint8_t> output;
    std::string error;
    for (uint64_t i = 0; i < 4; ++i) {
        const HostFrameTime expected = clock.frame(i);
        ASSERT_TRUE(host_->renderFrame(expected, input, &output, &error)) << error;
        EXPECT_EQ(probe->processCount, i + 1);
        EXPECT_DOUBLE_EQ(probe->time, expected.seconds) << "frame " << i;
        EXPECT_FLOAT_EQ(probe->bpm, 120.0f);
        EXPECT_FLOAT_EQ(probe->barPhase, expected.barPhase) << "frame " << i;
        EXPECT_EQ(probe->processNumInputs, 1u);
        EXPECT_EQ(probe->processTexture[0], kWidth);
        EXPECT_EQ(probe->processTexture[1], kHeight);
        EXPECT_NE(probe->processTexture[4], 0u);
        // The stand-in paints its viewport opaque green; all of it comes back.
        ASSERT_EQ(output.size(), input.size());
        // ASSERT stops at the first wrong pixel instead of printing up to 32 x 16 = 512 failures.
        for (size_t p = 0; p < output.size(); p += 4)
            ASSERT_EQ((std::vector<uint8_t>(output.begin() + p, output.begin() + p + 4)),
                (std::vector<uint8_t>{0, 255, 0, 255}))
                << "pixel " << p / 4;
    }
}

TEST_F(PluginHostGLTest, AThrowingPluginFailsTheFrameWithoutCrashing)
{
    reset_(static_cast<int>(fake_plugin::Mode::Throwing));
    const std::vector<uint8_t> input(kWidth * kHeight * 4, 0);
    std::vector<uint8_t> output;
    std::string error;
    EXPECT_FALSE(host_->renderFrame(HostClock(30.0, 120.0, 0.0).frame(0), input, &output, &error));
    EXPECT_NE(error.find("process"), std::string::npos) << error;
    // The mode is held by the library, not the fixture, so it is put back before TearDown closes
    // the host.
    reset_(static_cast<int>(fake_plugin::Mode::Sensible));
}

TEST_F(PluginHostGLTest, AFrameOfTheWrongSizeIsRefused)
{
    std::vector<uint8_t> output;
    std::string error;
    // 12 bytes are three pixels, where 32 x 16 x 4 = 2048 bytes are due.
    EXPECT_FALSE(host_->renderFrame(HostFrameTime{}, std::vector<uint8_t>(12, 0), &output, &error));
}

}  // namespace
}  // namespace qprender
