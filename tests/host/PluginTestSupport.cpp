/*
 * Gives the host tests their shared set-up and their ways of drawing and measuring. Suite set-up
 * creates one GL context and loads one plugin into statics that the suite's tests share; before
 * each test the context is made current again and the host's default state restored. Tests then
 * create instances, draw frames with them and read uniforms back from the programs found by name
 * search.
 */
#include "tests/host/PluginTestSupport.h"

#include <cmath>
#include <cstdlib>

namespace qptest {

std::unique_ptr<hostlib::HeadlessGLContext> GLTest::context_;
std::unique_ptr<hostlib::PluginBinary> GLTest::plugin_;

std::string pluginPath()
{
    // A variable set to an empty string counts as unset.
    if (const char* path = std::getenv("QP_PLUGIN"); path && *path)
        return path;
    return QP_DEFAULT_PLUGIN_PATH;
}

std::string faultPluginPath()
{
    if (const char* path = std::getenv("QP_FAULT_PLUGIN"); path && *path)
        return path;
    return QP_DEFAULT_FAULT_PLUGIN_PATH;
}

std::unique_ptr<hostlib::PluginBinary> loadPlugin(const std::string& path)
{
    std::string error;
    auto plugin = hostlib::PluginBinary::load(path, &error);
    if (!plugin)
        ADD_FAILURE() << "cannot load " << path << ": " << error;
    else if (!plugin->initialise(&error))
        ADD_FAILURE() << "cannot initialise " << path << ": " << error;
    // Returned even when initialise failed, so non-null only means the binary loaded.
    return plugin;
}

void GLTest::SetUpTestSuite()
{
    std::string error;
    context_ = hostlib::HeadlessGLContext::create(&error);
    // A failed ASSERT returns from here at once, leaving plugin_ null; SetUp then fails each test.
    ASSERT_TRUE(context_) << error;
    ASSERT_TRUE(context_->makeCurrent());
    ASSERT_TRUE(hostlib::loadGLFunctions(&error)) << error;
    hostlib::setHostDefaultState();
    plugin_ = loadPlugin(pluginPath());
}

void GLTest::TearDownTestSuite()
{
    // The plugin goes before the context, and may be null after a failed set-up.
    if (plugin_)
        plugin_->deinitialise();
    plugin_.reset();
    context_.reset();
}

void GLTest::SetUp()
{
    ASSERT_TRUE(context_ && plugin_) << "suite set-up failed";
    ASSERT_TRUE(context_->makeCurrent());
    hostlib::setHostDefaultState();
    firstUseWaits_.emplace("FX_FIRST_USE_WAITS", "1");
}

std::unique_ptr<hostlib::PluginInstance> GLTest::instantiate(uint32_t width, uint32_t height,
                                                             hostlib::PluginBinary* binary)
{
    std::string error;
    std::unique_ptr<hostlib::PluginInstance> instance;
    // The macro opens its own scope, so the instance is declared outside and assigned within the
    // checked call.
    EXPECT_CLEAN_GL(instance = hostlib::PluginInstance::create(binary ? *binary : *plugin_, width, height, &error));
    EXPECT_TRUE(instance) << error;
    return instance;
}

void processUniformFrame(hostlib::PluginInstance& instance, uint32_t w, uint32_t h, uint8_t grey)
{
    // The grey fills alpha too: 200 gives the pixel (200, 200, 200, 200).
    const std::vector<uint8_t> image(size_t(w) * h * 4, grey);
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(w, h, image.data()));
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(w, h));
    EXPECT_EQ(instance.process(input, output), hostlib::result::kSuccess);
    EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
    input.release();
    output.release();
}

std::vector<uint8_t> makeImage(uint32_t width, uint32_t height,
                               const std::function<std::array<uint8_t, 4>(uint32_t x, uint32_t y)>& pixel)
{
    std::vector<uint8_t> image(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto p = pixel(x, y);
            // At width 64, pixel (2, 1) starts at byte (64 + 2) * 4 = 264.
            std::copy(p.begin(), p.end(), image.begin() + (size_t(y) * width + x) * 4);
        }
    return image;
}

}  // namespace qptest

namespace qptest {

GLuint findProgramWithUniform(const char* uniformName)
{
    // Zero is never a program name. Testing glIsProgram first keeps the uniform query from raising
    // a GL error; the lowest match wins.
    for (GLuint name = 1; name < 4096; ++name)
        if (glIsProgram(name) && glGetUniformLocation(name, uniformName) >= 0)
            return name;
    return 0;
}

float uniformFloat(GLuint program, const char* name)
{
    // NaN fails every equality or nearness check, so a missing uniform cannot pass as a value.
    float value = std::nanf("");
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0)
        glGetUniformfv(program, location, &value);
    return value;
}

int uniformInt(GLuint program, const char* name)
{
    int value = -1;
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0)
        glGetUniformiv(program, location, &value);
    return value;
}

}  // namespace qptest
