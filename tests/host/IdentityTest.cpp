// What a host learns before it instantiates anything: identity, capabilities, and the
// answers to calls the plugin does not implement.
#include "tests/host/PluginTestSupport.h"

#include <cstring>

namespace {

using hostlib::mixedFromUInt;
namespace code = hostlib::code;

using IdentityTest = qptest::LoadedPluginTest;

TEST_F(IdentityTest, InfoRecordNamesTheEffect)
{
    const hostlib::PluginInfo info = plugin_->info();
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.apiMajor, 2u);
    EXPECT_EQ(info.apiMinor, 1u);
    EXPECT_EQ(info.uniqueId, "QP11");
    EXPECT_EQ(info.name, "Qel Papertwine");
    EXPECT_EQ(info.type, hostlib::plugin_type::kEffect);
}

// Reads the raw record behind the returned pointer instead of the parsed copy from info(), because
// padding and a missing terminator show only in the bytes.
TEST_F(IdentityTest, InfoRecordBytesAreZeroPaddedWithoutTerminatorInTheId)
{
    const auto* record = static_cast<const hostlib::PluginInfoStruct*>(
        plugin_->callU(code::kGetInfo, 0).PointerValue);
    ASSERT_NE(record, nullptr);
    // The id fills its four bytes with no terminating zero, so the length is passed explicitly;
    // reading it as a C string would run on into whatever follows.
    EXPECT_EQ(std::string(record->PluginUniqueID, 4), "QP11");
    // The initialiser zero-fills the two bytes after the 14 characters, and memcmp covers all 16,
    // so stray bytes behind the name fail the test even where a string comparison would stop at
    // the first zero.
    const char expectedName[16] = "Qel Papertwine";  // 14 characters, then zeros
    EXPECT_EQ(std::memcmp(record->PluginName, expectedName, 16), 0);
}

// The extended record has to be valid although it carries nothing: both texts are empty, and the
// extra data has size 0 together with a null pointer.
TEST_F(IdentityTest, ExtendedInfoIsVersionOneWithEmptyTexts)
{
    const hostlib::ExtendedInfo extended = plugin_->extendedInfo();
    ASSERT_TRUE(extended.valid);
    EXPECT_EQ(extended.major, 1u);
    EXPECT_EQ(extended.minor, 0u);
    EXPECT_EQ(extended.description, "");
    EXPECT_EQ(extended.about, "");
    EXPECT_EQ(extended.extendedDataSize, 0u);
    EXPECT_EQ(extended.extendedData, nullptr);
}

TEST_F(IdentityTest, Capabilities)
{
    struct Case {
        uint32_t capability;
        uint32_t expected;
    };
    // Minimum and maximum input frames are both 1, so the effect takes exactly one input. An
    // unsupported capability has to answer 0, up to the largest 32-bit value.
    const Case cases[] = {
        {hostlib::capability::kSetTime, 1},
        {hostlib::capability::kMinimumInputFrames, 1},
        {hostlib::capability::kMaximumInputFrames, 1},
        {hostlib::capability::kTopLeftTextureOrientation, 0},
        // Retired 1.x capabilities and unknown ones.
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {15, 0}, {99, 0}, {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plugin_->capability(c.capability), c.expected) << "capability " << c.capability;
}

// Retired codes and numbers outside the known set, up to the largest 32-bit value, must come back
// as kFail. The code is added to the message because the loop shares one expectation.
TEST_F(IdentityTest, RetiredAndUnknownCodesFail)
{
    const uint32_t codes[] = {code::kRetiredInitialise, code::kRetiredProcessFrame, code::kRetiredInstantiate,
                              code::kRetiredDeinstantiate, code::kRetiredProcessFrameCopy,
                              24, 25, 26, 27, 28, 29, 30, 52, 200, 0xFFFFFFFFu};
    for (uint32_t c : codes)
        EXPECT_EQ(plugin_->callU(c, 0).UIntValue, hostlib::result::kFail) << "code " << c;
}

TEST_F(IdentityTest, FeaturesThePluginDoesNotHave)
{
    EXPECT_EQ(plugin_->callU(code::kGetNumFileParameterExtensions, 0).UIntValue, 0u);
    EXPECT_EQ(plugin_->callU(code::kGetNumElementSeparators, 0).UIntValue, 0u);
    // The thumbnail request offers 64 by 64 with a null buffer, and the call has to report
    // failure.
    hostlib::ThumbnailStruct thumbnail{64, 64, nullptr};
    EXPECT_EQ(plugin_->callP(code::kGetThumbnail, &thumbnail).UIntValue, hostlib::result::kFail);
    EXPECT_FALSE(plugin_->shortName().empty());
}

TEST_F(IdentityTest, ExportsPlugMainAndSetLogCallback)
{
    EXPECT_TRUE(plugin_->hasSetLogCallback());
    // A lambda without captures converts to a plain function pointer. The check after it expects
    // that no exception has escaped from the plugin.
    plugin_->setLogCallback([](const char*) {});
    EXPECT_EQ(plugin_->escapedExceptions(), 0u);
}

}  // namespace
