// What every host-level test needs: the built plugin loaded through plugMain, a headless GL
// context as a host's render thread has one, and checks that each call leaves the host's GL
// state alone and raises no GL error.
#pragma once

#include "tools/hostlib/GLCallCheck.h"
#include "tools/hostlib/GLObjectCensus.h"
#include "tools/hostlib/GLStateCheck.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/HostTexture.h"
#include "tools/hostlib/PluginBinary.h"
#include "tools/hostlib/PluginInstance.h"

#include "tests/unit/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qptest {

// The plugin under test: $QP_PLUGIN, else the one this build produced.
std::string pluginPath();
// The test build with failure switches ("QP_FAULTS"); empty where there is none (Windows).
std::string faultPluginPath();

std::unique_ptr<hostlib::PluginBinary> loadPlugin(const std::string& path);

// The plugin loaded and initialised as a host does at load time; no GL context.
class LoadedPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin_ = qptest::loadPlugin(qptest::pluginPath());
        ASSERT_TRUE(plugin_);
    }
    void TearDown() override
    {
        if (plugin_)
            plugin_->deinitialise();
    }
    std::unique_ptr<hostlib::PluginBinary> plugin_;
};

// A current GL context in host default state for the whole test suite.
class GLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // For tests of what frames do while programs are made: instances made from here on draw
    // their first frames as a live host sees them, not with everything made first.
    void LiveFirstUses() { firstUseWaits_.emplace("FX_FIRST_USE_WAITS", std::nullopt); }

    static hostlib::PluginBinary& plugin() { return *plugin_; }
    static hostlib::HeadlessGLContext& context() { return *context_; }

    // Instantiates through code 18 and checks the call was clean.
    std::unique_ptr<hostlib::PluginInstance> instantiate(uint32_t width, uint32_t height,
                                                         hostlib::PluginBinary* binary = nullptr);

    static std::unique_ptr<hostlib::HeadlessGLContext> context_;
    static std::unique_ptr<hostlib::PluginBinary> plugin_;
    // Set by SetUp: an instance's first frame is the effect's, every program it needs made in
    // it, as the pictures and fields these tests compare assume (read at InitGL).
    std::optional<testenv::ScopedEnvironmentVariable> firstUseWaits_;
};

// One frame of a uniform grey w × h input into a fresh w × h host framebuffer; the frame must
// succeed and leave the GL state clean.
void processUniformFrame(hostlib::PluginInstance& instance, uint32_t w, uint32_t h, uint8_t grey = 128);

// An RGBA8 picture, bottom row first, straight from a function of the pixel position.
std::vector<uint8_t> makeImage(uint32_t width, uint32_t height,
                               const std::function<std::array<uint8_t, 4>(uint32_t x, uint32_t y)>& pixel);

}  // namespace qptest

// The call must leave the GL state as it found it and raise no GL error.
#define EXPECT_CLEAN_GL(statement)                                                      \
    do {                                                                                \
        const hostlib::CallReport qpReport = hostlib::callAndCheck([&] { statement; }); \
        EXPECT_TRUE(qpReport.clean()) << #statement << ":\n" << qpReport.describe();   \
    } while (0)

namespace qptest {

// The program the plugin linked for its main pass, found the way a debugging host would:
// the live program that has an active uniform of this parameter name. 0 when none.
GLuint findProgramWithUniform(const char* uniformName);

// Reads a float / int uniform of a program the plugin left behind (values persist in programs).
float uniformFloat(GLuint program, const char* name);
int uniformInt(GLuint program, const char* name);

}  // namespace qptest
