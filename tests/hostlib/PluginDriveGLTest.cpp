// Driving a stand-in plugin: the host library reads its records at the right offsets, sends
// records the way hosts send them, and survives every kind of nonsense answer.
#include "FakePluginProbe.h"
#include "HostGLTest.h"

#include "hostlib/DynamicLibrary.h"
#include "hostlib/GLStateCheck.h"
#include "hostlib/HostFramebuffer.h"
#include "hostlib/HostTexture.h"
#include "hostlib/PluginBinary.h"
#include "hostlib/PluginInstance.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace hostlib_test {
namespace {

using fake_plugin::Mode;

// Copies the bytes instead of casting the pointer, because reading a float through a uint32_t
// pointer is undefined behaviour. The bit pattern is what gets compared with the 32-bit halves the
// probe records: 0.75f gives 0x3F400000 and -3.5f gives 0xC0600000.
uint32_t floatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// rfind with position 0 can only match at the very start of a line, so this is a prefix test that
// does not search the rest. An empty start would match every line.
bool containsLineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// Loads the fake plugin twice over: binary_ is the host's way in and is what the tests examine,
// side_ reaches the fake's own reset function. The tests drive the plugin through binary_ or an
// instance, then read in probe_ what arrived on the other side.
class PluginDriveTest : public HostGLTest {
protected:
    void SetUp() override {
        HostGLTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the plugin would be loaded after a failed set-up.
        if (HasFatalFailure()) return;
        std::string error;
        binary_ = hostlib::PluginBinary::load(QP_FAKE_PLUGIN_PATH, &error);
        ASSERT_NE(binary_, nullptr) << error;
        // The same library again, for the fake's own switches (the loader shares one copy).
        side_ = hostlib::DynamicLibrary::open(QP_FAKE_PLUGIN_PATH, &error);
        ASSERT_NE(side_, nullptr) << error;
        // Looked up by its exported name and asserted before the first call, since the next step
        // calls through the pointer.
        reset_ = reinterpret_cast<FakePluginResetFunction>(side_->symbol("fakePluginReset"));
        ASSERT_NE(reset_, nullptr);
        // Each test starts in Sensible mode; one that needs another mode calls switchTo itself.
        probe_ = reset_(static_cast<int>(Mode::Sensible));
    }
    // Puts the state back and unbinds the framebuffer before the base class tears down. A test
    // that stops at a failed ASSERT skips its own clean-up, so this cannot be left to the test
    // bodies.
    void TearDown() override {
        hostlib::setHostDefaultState();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        HostGLTest::TearDown();
    }

    // probe_ is taken again from the reset's return value, so it is the pointer that belongs to
    // the latest reset.
    void switchTo(Mode mode) { probe_ = reset_(static_cast<int>(mode)); }

    // ASSERT macros need a void function, so a failure here is only recorded and a null pointer
    // can come back. Callers therefore assert on the result before they use it.
    std::unique_ptr<hostlib::PluginInstance> instantiate(uint32_t width, uint32_t height) {
        std::string error;
        std::unique_ptr<hostlib::PluginInstance> instance =
            hostlib::PluginInstance::create(*binary_, width, height, &error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    // Tests hold their instances as locals, which are destroyed before the fixture's members, so
    // the binary outlives them.
    std::unique_ptr<hostlib::PluginBinary> binary_;
    std::unique_ptr<hostlib::DynamicLibrary> side_;
    // Points into the library side_ holds open, so it must not be called once side_ is gone.
    FakePluginResetFunction reset_ = nullptr;
    // Not owned here: the memory is the fake's, handed out by reset_.
    fake_plugin::Probe* probe_ = nullptr;
};

TEST_F(PluginDriveTest, ReadsTheInformationRecordsFieldByField) {
    std::string error;
    ASSERT_TRUE(binary_->initialise(&error)) << error;

    const hostlib::PluginInfo info = binary_->info();
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.apiMajor, 2u);
    EXPECT_EQ(info.apiMinor, 1u);
    EXPECT_EQ(info.uniqueId, "FAKE");
    EXPECT_EQ(info.name, "Fake Sixteen Nam");  // 16 characters, nothing read past them
    EXPECT_EQ(info.type, 1u);

    const hostlib::ExtendedInfo extended = binary_->extendedInfo();
    EXPECT_TRUE(extended.valid);
    EXPECT_EQ(extended.major, 3u);
    EXPECT_EQ(extended.minor, 7u);
    EXPECT_EQ(extended.description, "fake description");
    EXPECT_EQ(extended.about, "");  // a null pointer
    EXPECT_EQ(extended.extendedData, nullptr);

    EXPECT_EQ(binary_->shortName(), "FAKE");
    EXPECT_EQ(binary_->capability(hostlib::capability::kSetTime), 1u);
    EXPECT_EQ(binary_->capability(hostlib::capability::kTopLeftTextureOrientation), 0u);

    // Asserted, not just expected, so the setter is not called on a plugin that lacks this entry
    // point.
    ASSERT_TRUE(binary_->hasSetLogCallback());
    binary_->setLogCallback([](const char*) {});
    EXPECT_TRUE(probe_->logCallbackSet);
    binary_->deinitialise();
}

TEST_F(PluginDriveTest, ReadsParametersLikeAHost) {
    const std::vector<hostlib::ParamInfo> params = binary_->parameters();
    ASSERT_EQ(params.size(), 3u);

    EXPECT_EQ(params[0].name, "Exactly16CharsNm");  // no terminator: exactly 16 characters
    EXPECT_EQ(params[0].type, hostlib::param_type::kStandard);
    EXPECT_EQ(params[0].defaultValue, 0.25f);
    EXPECT_TRUE(params[0].hasRange);
    EXPECT_EQ(params[0].minimum, -2.0f);
    EXPECT_EQ(params[0].maximum, 3.0f);
    EXPECT_EQ(params[0].group, "Look");
    EXPECT_TRUE(params[0].visible);
    EXPECT_EQ(params[0].displayName, "");  // code 51 needs an instance

    EXPECT_EQ(params[1].type, hostlib::param_type::kOption);
    // Names and values are parallel lists: entry i of one belongs to entry i of the other, so
    // "Star" goes with 2.0.
    EXPECT_EQ(params[1].elementNames, (std::vector<std::string>{"Circle", "Square", "Star"}));
    EXPECT_EQ(params[1].elementValues, (std::vector<float>{0.0f, 1.0f, 2.0f}));

    EXPECT_EQ(params[2].type, hostlib::param_type::kText);
    EXPECT_EQ(params[2].defaultText, "hello");
    EXPECT_FALSE(params[2].hasRange);
    EXPECT_FALSE(params[2].visible);

    std::unique_ptr<hostlib::PluginInstance> instance = instantiate(16, 16);
    ASSERT_NE(instance, nullptr);
    // The same query as before, now with an instance id; that is what lets the display name come
    // through. It differs from the plain name "Exactly16CharsNm", so mixing up the two would show.
    const std::vector<hostlib::ParamInfo> withInstance = binary_->parameters(instance->id());
    ASSERT_EQ(withInstance.size(), 3u);
    EXPECT_EQ(withInstance[0].displayName, "Exactly 16 Chars");
    EXPECT_EQ(instance->displayName(1), "Shape");
    // A buffer of 5 bytes: maxToWrite counts the 4 characters, not the terminator.
    EXPECT_EQ(binary_->parameterString(hostlib::code::kGetParameterDisplayName, 0, instance->id(), 5), "Exac");
    EXPECT_EQ(probe_->displayNameMaxToWrite, 4u);
    EXPECT_EQ(instance->deinstantiate(), hostlib::result::kSuccess);
}

TEST_F(PluginDriveTest, InstanceCallsCarryTheirRecordsAtTheRightOffsets) {
    std::unique_ptr<hostlib::PluginInstance> instance = instantiate(64, 32);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
    // Width and height differ, so a swapped pair would fail as well as a wrong offset.
    EXPECT_EQ(std::vector<uint32_t>(probe_->instantiateViewport, probe_->instantiateViewport + 4),
              (std::vector<uint32_t>{0, 0, 64, 32}));

    EXPECT_EQ(instance->setParam(0, 0.75f), hostlib::result::kSuccess);
    EXPECT_EQ(probe_->setParamIndex, 0u);
    EXPECT_EQ(probe_->setParamLow, floatBits(0.75f));
    EXPECT_EQ(probe_->setParamHigh, 0u) << "the upper half of the value must be clean";
    EXPECT_EQ(instance->getParam(0), 0.75f);
    EXPECT_EQ(instance->paramDisplay(0), "value 0.75");

    // Index 1, element 2 and the value are all different, so fields read from each other's place
    // cannot pass by chance.
    EXPECT_EQ(instance->setParamElementValue(1, 2, -3.5f), hostlib::result::kSuccess);
    EXPECT_EQ(probe_->setElementIndex, 1u);
    EXPECT_EQ(probe_->setElementElement, 2u);
    EXPECT_EQ(probe_->setElementLow, floatBits(-3.5f));
    EXPECT_EQ(probe_->setElementHigh, 0u);

    // 12.625 has an exact binary form, so plain equality holds with no tolerance.
    EXPECT_EQ(instance->setTime(12.625), hostlib::result::kSuccess);
    EXPECT_EQ(probe_->time, 12.625);
    EXPECT_EQ(instance->setBeatInfo(128.0f, 0.25f), hostlib::result::kSuccess);
    EXPECT_EQ(probe_->bpm, 128.0f);
    EXPECT_EQ(probe_->barPhase, 0.25f);
    EXPECT_EQ(instance->setHostInfo("TestHost", "9.1"), hostlib::result::kSuccess);
    EXPECT_STREQ(probe_->hostName, "TestHost");
    EXPECT_STREQ(probe_->hostVersion, "9.1");

    EXPECT_EQ(instance->resize(40, 20), hostlib::result::kSuccess);
    EXPECT_EQ(std::vector<uint32_t>(probe_->resizeViewport, probe_->resizeViewport + 4),
              (std::vector<uint32_t>{0, 0, 40, 20}));
    EXPECT_EQ(instance->inputStatus(0), 1u);
    EXPECT_EQ(instance->inputStatus(1), 0u);

    const std::vector<hostlib::ParameterEvent> events = instance->parameterEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].index, 1u);
    // Bits 0 and 32 are both set, so flags cut to 32 bits would read as 1 and fail.
    EXPECT_EQ(events[0].flags, 0x100000001ull);

    EXPECT_EQ(instance->deinstantiate(), hostlib::result::kSuccess);
    // The second call must report success without calling the plugin again, which the count of 1
    // confirms.
    EXPECT_EQ(instance->deinstantiate(), hostlib::result::kSuccess);
    EXPECT_EQ(probe_->deinstantiateCount, 1u) << "a second deinstantiate reached the plugin";
}

TEST_F(PluginDriveTest, ProcessBindsTheHostFramebufferAndViewportAndPassesTheRecord) {
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(8, 6));
    // Red everywhere first, so a pixel the fake should not have touched can be told from its
    // green.
    output.clear(1.0f, 0.0f, 0.0f, 1.0f);
    hostlib::HostTexture input;
    // A 3 by 2 picture in a 4 by 4 texture, so the record's picture size and texture size cannot
    // be confused.
    ASSERT_TRUE(input.createRGBA8(3, 2, nullptr, 4, 4));
    std::unique_ptr<hostlib::PluginInstance> instance = instantiate(8, 6);
    ASSERT_NE(instance, nullptr);

    // Offset from the corner and smaller than the 8 by 6 target: it covers columns 2 to 5 and rows
    // 1 to 3, 12 of the 48 pixels.
    const hostlib::ViewportStruct viewport{2, 1, 4, 3};
    EXPECT_EQ(instance->process(input, output, viewport), hostlib::result::kSuccess);
    EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();

    EXPECT_EQ(probe_->processNumInputs, 1u);
    EXPECT_EQ(probe_->processHostFbo, output.fbo());
    EXPECT_EQ(std::vector<uint32_t>(probe_->processTexture, probe_->processTexture + 5),
              (std::vector<uint32_t>{3, 2, 4, 4, input.handle()}));
    // The record naming the framebuffer is not enough; it must also be bound for drawing and
    // reading when the plugin runs.
    EXPECT_EQ(probe_->processDrawFramebuffer, static_cast<int32_t>(output.fbo()));
    EXPECT_EQ(probe_->processReadFramebuffer, static_cast<int32_t>(output.fbo()));
    EXPECT_EQ(std::vector<int32_t>(probe_->processViewport, probe_->processViewport + 4),
              (std::vector<int32_t>{2, 1, 4, 3}));

    // The fake fills the viewport with green; (x, y) from the bottom-left.
    const std::vector<uint8_t> pixels = output.readRGBA8();
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            // Four bytes per pixel, rows 8 pixels wide: (2, 1) starts at byte (1 * 8 + 2) * 4 =
            // 40.
            const uint8_t* pixel = &pixels[(y * 8 + x) * 4];
            EXPECT_EQ(pixel[0], inside ? 0 : 255) << "(" << x << ", " << y << ")";
            EXPECT_EQ(pixel[1], inside ? 255 : 0) << "(" << x << ", " << y << ")";
        }

    EXPECT_NE(instance->processRaw(nullptr), hostlib::result::kSuccess);
    EXPECT_EQ(instance->deinstantiate(), hostlib::result::kSuccess);
    input.release();
    output.release();
}

TEST_F(PluginDriveTest, StateCheckCatchesAPluginThatLeavesStateBehind) {
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(8, 8));
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(8, 8, nullptr));
    std::unique_ptr<hostlib::PluginInstance> instance = instantiate(8, 8);
    ASSERT_NE(instance, nullptr);
    // Switched only after instantiation, so that process is the call that runs in Leaky mode.
    switchTo(Mode::Leaky);

    instance->process(input, output);
    const hostlib::CallReport& report = instance->lastCallReport();
    EXPECT_FALSE(report.clean());
    EXPECT_EQ(report.glErrors, std::vector<GLenum>{GL_INVALID_ENUM});
    // Only beginnings are compared, because the texture line ends in a handle that GL picks at run
    // time.
    for (const char* start : {"blend enabled: expected false, got true", "blend src rgb: expected GL_ONE, got GL_SRC_ALPHA",
                              "texture unit 0 GL_TEXTURE_2D binding: expected 0, got ",
                              "viewport: expected (0, 0, 8, 8), got (0, 0, 1, 1)"})
        EXPECT_TRUE(containsLineStartingWith(report.stateDifferences, start)) << start << "\n" << report.describe();

    // The binding is the only way this test learns the leaked texture's name, so it is read before
    // the default state replaces it, then the texture is deleted.
    GLint leaked = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &leaked);
    const GLuint leakedTexture = static_cast<GLuint>(leaked);
    hostlib::setHostDefaultState();
    glDeleteTextures(1, &leakedTexture);
    switchTo(Mode::Sensible);
    EXPECT_EQ(instance->deinstantiate(), hostlib::result::kSuccess);
    input.release();
    output.release();
}

TEST_F(PluginDriveTest, NonsenseAnswersGiveEmptyValuesNotCrashes) {
    // Created while the fake still answers sensibly; in Hostile mode creation is refused, as the
    // end of this test checks.
    std::unique_ptr<hostlib::PluginInstance> instance = instantiate(8, 8);
    ASSERT_NE(instance, nullptr);
    switchTo(Mode::Hostile);

    std::string error;
    EXPECT_FALSE(binary_->initialise(&error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(binary_->info().valid);
    EXPECT_FALSE(binary_->extendedInfo().valid);
    EXPECT_EQ(binary_->shortName(), "");
    EXPECT_EQ(binary_->parameterCount(), 0u) << "FF_FAIL taken as a parameter count";

    // Index 0 claims to be an option with FF_FAIL elements, index 1 a text with a garbage default.
    const hostlib::ParamInfo option = binary_->parameter(0, instance->id());
    EXPECT_EQ(option.name, "");
    EXPECT_FALSE(option.hasRange);
    EXPECT_TRUE(option.elementNames.empty());
    EXPECT_EQ(option.group, "");
    EXPECT_EQ(option.displayName, "");
    EXPECT_EQ(binary_->parameter(1).defaultText, "");

    EXPECT_EQ(instance->paramDisplay(0), "");
    EXPECT_TRUE(instance->parameterEvents().empty()) << "an absurd event count was honoured";

    // error still holds the message from initialise, so the search for "code 18" below also shows
    // that create wrote its own.
    std::unique_ptr<hostlib::PluginInstance> refused = hostlib::PluginInstance::create(*binary_, 8, 8, &error);
    EXPECT_EQ(refused, nullptr) << "an FF_FAIL instance pointer with garbage upper bits was accepted";
    EXPECT_NE(error.find("code 18"), std::string::npos) << error;

    // The result is not checked, because the fake is still in Hostile mode.
    instance->deinstantiate();
}

TEST_F(PluginDriveTest, OldApiVersionIsRefusedWithAReason) {
    switchTo(Mode::OldApi);
    std::string error;
    EXPECT_FALSE(binary_->initialise(&error));
    // The message must name the version it refused, so a bare "failed" would not pass.
    EXPECT_NE(error.find("1.5"), std::string::npos) << error;
}

#ifndef _WIN32
// Across a DLL boundary with separately linked runtimes an exception cannot be caught, so
// this only holds where the host and plugin share the C++ runtime.
TEST_F(PluginDriveTest, ExceptionsEscapingPlugMainAreCaughtAndCounted) {
    switchTo(Mode::Throwing);
    EXPECT_FALSE(binary_->info().valid);
    // A caught exception turns into the plugin's ordinary failure value, so callers need no
    // separate path for it.
    EXPECT_EQ(binary_->callU(hostlib::code::kGetNumParameters, 0).UIntValue, hostlib::result::kFail);
    // One from info and one from callU; the loading in SetUp must have added none.
    EXPECT_EQ(binary_->escapedExceptions(), 2u);
}
#endif

// A plain TEST, without the fixture, as a load that fails needs neither a GL context nor the fake.
TEST(PluginLoadTest, MissingLibraryIsReportedWithItsPath) {
    std::string error;
    EXPECT_EQ(hostlib::PluginBinary::load("no-such-plugin-here.so", &error), nullptr);
    EXPECT_NE(error.find("no-such-plugin-here.so"), std::string::npos) << error;
}

}  // namespace
}  // namespace hostlib_test
