// The 23 parameters as a host reads and writes them: global descriptions before any
// instance, then values, display texts and display names on live instances.
#include "tests/host/PluginTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

namespace code = hostlib::code;
using hostlib::param_type::kOption;
using hostlib::param_type::kStandard;

// A row's position in the table is the parameter's host index, and a label's position is its
// element value. Standard parameters leave the labels empty.
struct ExpectedParam {
    const char* name;
    const char* displayName;
    const char* group;
    uint32_t type;
    float minimum, maximum, defaultValue;
    std::vector<std::string> labels;
};

// The table is built on the first call and handed out by reference afterwards, so callers may hold
// references into it. The tests below address parameters by literal index, so inserting or moving
// a row means changing those numbers too.
const std::vector<ExpectedParam>& expectedParams()
{
    // For an option the maximum is the number of labels less one: "Material" has 12 labels and
    // ends at 11, "Scope" has 2 and ends at 1. The ranges are in real units, not scaled to 0..1,
    // as "Rate" up to 6 and "Inertia" up to 2 show.
    static const std::vector<ExpectedParam> table = {
        {"Xerox", "Xerox", "Collage", kStandard, 0, 1, 0.6f, {}},
        {"Outline", "Outline", "Collage", kStandard, 0, 1, 0.6f, {}},
        {"Shapes", "Shapes", "Collage", kStandard, 0, 1, 0.0f, {}},
        {"Paper", "Paper", "Collage", kStandard, 0, 1, 0.6f, {}},
        {"Rate", "Rate", "Collage", kStandard, 0, 6, 1.0f, {}},
        {"Background", "Background", "Collage", kStandard, 0, 1, 0.0f, {}},
        {"Volume_3D", "Volume 3D", "3D", kStandard, 0, 1, 0.0f, {}},
        {"Mix", "Mix", "Collage", kStandard, 0, 1, 1.0f, {}},
        {"Motion_Mode", "Motion Mode", "Motion & Inertia", kOption, 0, 1, 0, {"No Motion", "Motion"}},
        {"Motion", "Motion", "Motion & Inertia", kStandard, 0, 1, 1.0f, {}},
        {"Motion_Sens", "Motion Sens", "Motion & Inertia", kStandard, 0, 1, 0.6f, {}},
        {"Motion_Decay", "Motion Decay", "Motion & Inertia", kStandard, 0, 0.99f, 0.92f, {}},
        {"Studio_3D", "Studio 3D", "3D", kStandard, 0, 1, 0.0f, {}},
        {"Debris", "Debris", "Debris", kStandard, 0, 1, 0.35f, {}},
        {"Collide", "Collide", "Debris", kStandard, 0, 1, 1.0f, {}},
        {"Ground", "Ground", "Debris", kStandard, 0, 1, 1.0f, {}},
        {"Material", "Material", "Debris", kOption, 0, 11, 0,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"}},
        {"Edge_Smooth", "Edge Smooth", "Mask & Keying", kStandard, 0, 1, 0.8f, {}},
        {"Inertia", "Inertia", "Motion & Inertia", kStandard, 0, 2, 1.0f, {}},
        {"Scope", "Scope", "Mask & Keying", kOption, 0, 1, 0, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", "Mask & Keying", kOption, 0, 2, 0,
         {"Alpha (QelKeyer)", "Luma Key", "Person Matte"}},
        {"Luma_Key", "Luma Key", "Mask & Keying", kStandard, 0, 1, 0.12f, {}},
        {"Render_Scale", "Render Scale", "Output", kOption, 0, 3, 0, {"Auto", "Full", "75%", "50%"}},
    };
    return table;
}

// Compares what the host read with the table, row by row and in order. An ASSERT in here leaves
// this helper alone; the calling test carries on with its next statement.
void expectTable(const std::vector<hostlib::ParamInfo>& actual, bool withDisplayNames)
{
    const auto& expected = expectedParams();
    // The loop indexes both lists with the same i, so a short list has to stop here before it is
    // read past its end.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ExpectedParam& e = expected[i];
        const hostlib::ParamInfo& a = actual[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(a.index, i);
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.type, e.type);
        EXPECT_TRUE(a.hasRange);
        EXPECT_FLOAT_EQ(a.minimum, e.minimum);
        EXPECT_FLOAT_EQ(a.maximum, e.maximum);
        EXPECT_FLOAT_EQ(a.defaultValue, e.defaultValue);
        // A standard parameter has no labels, so here the host must have read an empty list of
        // names, and below an empty list of values.
        EXPECT_EQ(a.elementNames, e.labels);
        // Guards the indexing in the next loop. On a mismatch the remaining parameters go
        // unchecked as well.
        ASSERT_EQ(a.elementValues.size(), e.labels.size());
        for (size_t k = 0; k < e.labels.size(); ++k)
            EXPECT_FLOAT_EQ(a.elementValues[k], static_cast<float>(k)) << "element " << k;
        EXPECT_EQ(a.usage, 0u);
        EXPECT_TRUE(a.visible);
        EXPECT_EQ(a.group, e.group);
        // Display names are compared for lists read with an instance id; the tests that read the
        // table without an instance pass false.
        if (withDisplayNames) {
            EXPECT_EQ(a.displayName, e.displayName);
        }
    }
}

using GlobalParametersTest = qptest::LoadedPluginTest;

TEST_F(GlobalParametersTest, TableBeforeAnyInstance) { expectTable(plugin_->parameters(), false); }

TEST_F(GlobalParametersTest, NameCallGivesSixteenBytes)
{
    // Hosts copy 16 bytes whatever the name's length.
    const char* name = static_cast<const char*>(plugin_->callU(code::kGetParameterName, 22).PointerValue);
    // A null answer has to end the test here, because memcmp would read through it.
    ASSERT_NE(name, nullptr);
    // The initialiser fills the rest of the array with zeros, so the twelve letters are followed
    // by four zero bytes. The comparison therefore also demands that the plugin's name is
    // zero-padded to the full 16 bytes.
    char expected[16] = "Render_Scale";
    EXPECT_EQ(std::memcmp(name, expected, 16), 0);
}

TEST_F(GlobalParametersTest, IndicesOutOfRangeFail)
{
    // 23 is the first index past the last parameter, 22. The largest value would become -1 if it
    // were taken as signed, and wrap to 0 if one were added to it, so a careless bounds check
    // would let it through.
    for (uint32_t index : {23u, 100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        // The name call answers with a pointer, so its refusal is null; the calls after it answer
        // with a result code.
        EXPECT_EQ(plugin_->callU(code::kGetParameterName, index).PointerValue, nullptr);
        EXPECT_EQ(plugin_->callU(code::kGetParameterDefault, index).UIntValue, hostlib::result::kFail);
        EXPECT_EQ(plugin_->callU(code::kGetParameterType, index).UIntValue, hostlib::result::kFail);
        EXPECT_EQ(plugin_->callU(code::kGetParameterUsage, index).UIntValue, hostlib::result::kFail);
        EXPECT_EQ(plugin_->callU(code::kGetNumParameterElements, index).UIntValue, hostlib::result::kFail);
        hostlib::RangeStruct range{index, 0, 0};
        EXPECT_EQ(plugin_->callP(code::kGetRange, &range).UIntValue, hostlib::result::kFail);
    }
    // Element indices past the last label of "Scope" (2 labels).
    hostlib::ParameterElementStruct element{19, 2};
    // Labels are numbered from 0, so 2 is the first one out of range while parameter 19 itself is
    // valid. The two calls refuse in different ways, one with a null pointer and one with the fail
    // code.
    EXPECT_EQ(plugin_->callP(code::kGetParameterElementName, &element).PointerValue, nullptr);
    EXPECT_EQ(plugin_->callP(code::kGetParameterElementValue, &element).UIntValue, hostlib::result::kFail);
}

// Hosts ask for groups as they load the plugin, before any instance exists, with buffers of
// their own size: the same rules as display names.
TEST_F(GlobalParametersTest, GroupHonoursTheBufferSizeAndRefusesBadRequests)
{
    struct Case {
        const char* what;
        uint32_t index;
        // Counts characters without the terminator: with 6, "Motion & Inertia" becomes "Motion"
        // and takes 7 bytes. With 0 the terminator is still written, and the call succeeds with an
        // empty string.
        uint32_t maxToWrite;
        bool withBuffer;
        uint32_t answer;
        const char* written;  // nullptr: the buffer stays untouched
    };
    const Case cases[] = {
        {"whole name", 8, 31, true, hostlib::result::kSuccess, "Motion & Inertia"},
        {"cut to the buffer", 8, 6, true, hostlib::result::kSuccess, "Motion"},
        {"no room but the terminator", 22, 0, true, hostlib::result::kSuccess, ""},
        {"index past the last", 23, 31, true, hostlib::result::kFail, nullptr},
        {"largest index", 0xFFFFFFFFu, 31, true, hostlib::result::kFail, nullptr},
        {"no buffer", 0, 31, false, hostlib::result::kFail, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[40];
        // The filler makes untouched bytes recognisable. The largest request, 31 characters and a
        // terminator, takes 32 of the 40 bytes, so there is filler left behind it to inspect.
        std::memset(buffer, '#', sizeof buffer);
        hostlib::ParameterStringStruct request{c.index, {c.withBuffer ? buffer : nullptr, c.maxToWrite}};
        EXPECT_EQ(plugin_->callP(code::kGetParameterGroup, &request).UIntValue, c.answer);
        if (c.written) {
            EXPECT_STREQ(buffer, c.written);
            // This is the byte right behind the terminator: index 7 for "Motion", index 1 for the
            // empty string.
            EXPECT_EQ(buffer[std::strlen(c.written) + 1], '#') << "wrote past the terminator";
        } else {
            // A refused request must not even write a terminator. In the row without a buffer the
            // plugin was given no address, so there the answer is the real check.
            EXPECT_EQ(buffer[0], '#');
        }
    }
    // Here the request structure itself is null, unlike the row above where just the buffer inside
    // it is.
    EXPECT_EQ(plugin_->callP(code::kGetParameterGroup, nullptr).UIntValue, hostlib::result::kFail);
}

TEST_F(GlobalParametersTest, SurvivesDeinitialiseAndInitialiseAgain)
{
    plugin_->deinitialise();
    std::string error;
    // Reading the parameters makes sense only on an initialised plugin, so a failure ends the test
    // and shows the reported error.
    ASSERT_TRUE(plugin_->initialise(&error)) << error;
    expectTable(plugin_->parameters(), false);
}

class InstanceParametersTest : public qptest::GLTest {};

// Both instances are alive while the two tables are read, so the second must not disturb what the
// first publishes. The instance id in the call is what brings in the display names.
TEST_F(InstanceParametersTest, TwoInstancesPublishTheSameTableWithDisplayNames)
{
    auto first = instantiate(64, 36);
    auto second = instantiate(64, 36);
    ASSERT_TRUE(first && second);
    expectTable(plugin().parameters(first->id()), true);
    expectTable(plugin().parameters(second->id()), true);
    EXPECT_CLEAN_GL(first->deinstantiate());
    EXPECT_CLEAN_GL(second->deinstantiate());
}

// Finite and infinite values outside the range are accepted and brought to the nearer limit, and
// the call still reports success. All rows use one instance, so values stay set from row to row;
// each row reads back the parameter it has just written.
TEST_F(InstanceParametersTest, ValuesAreKeptInTheirRealRange)
{
    auto instance = instantiate(64, 36);
    ASSERT_TRUE(instance);
    struct Case {
        const char* what;
        uint32_t index;
        float sent, stored;
        // Standard values are shown without trailing zeros, options by their label: 2.4 sent to
        // "Render_Scale" is stored as 2 and shown as "75%", the label at position 2.
        const char* display;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"in range", 0, 0.25f, 0.25f, "0.25"},
        {"Rate goes to 6", 4, 6.0f, 6.0f, "6"},
        {"Motion_Decay stops at 0.99", 11, 1.0f, 0.99f, "0.99"},
        {"Inertia goes to 2", 18, 2.0f, 2.0f, "2"},
        {"Inertia above 2", 18, 5.0f, 2.0f, "2"},
        {"below the minimum", 2, -1.0f, 0.0f, "0"},
        {"+infinity is the maximum", 7, inf, 1.0f, "1"},
        {"-infinity is the minimum", 7, -inf, 0.0f, "0"},
        {"option by index", 19, 1.0f, 1.0f, "Person"},
        {"option rounds to the nearest index", 22, 2.4f, 2.0f, "75%"},
        {"option past the last label", 16, 40.0f, 11.0f, "Digital"},
        {"option label with parentheses", 20, 0.0f, 0.0f, "Alpha (QelKeyer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(instance->setParam(c.index, c.sent), hostlib::result::kSuccess);
        EXPECT_FLOAT_EQ(instance->getParam(c.index), c.stored);
        EXPECT_EQ(instance->paramDisplay(c.index), c.display);
    }
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// NaN is refused rather than clamped, since it compares as neither below nor above a limit.
TEST_F(InstanceParametersTest, RefusedChangesKeepTheStoredValue)
{
    auto instance = instantiate(64, 36);
    ASSERT_TRUE(instance);
    // 0.3 differs from the default of 0.6, so a refused change that reset the parameter would show
    // up as well as one that stored the NaN.
    ASSERT_EQ(instance->setParam(1, 0.3f), hostlib::result::kSuccess);
    EXPECT_EQ(instance->setParam(1, std::numeric_limits<float>::quiet_NaN()), hostlib::result::kFail);
    EXPECT_FLOAT_EQ(instance->getParam(1), 0.3f);
    EXPECT_EQ(instance->setParam(23, 0.5f), hostlib::result::kFail);
    EXPECT_EQ(instance->setParam(0xFFFFFFFFu, 0.5f), hostlib::result::kFail);
    EXPECT_EQ(plugin().callP(code::kSetParameter, nullptr, instance->id()).UIntValue, hostlib::result::kFail);
    // No buffer parameters: element values cannot be written.
    hostlib::SetParameterElementValueStruct element{16, 0, hostlib::mixedFromFloat(1.0f)};
    // Parameter 16 is an option and element 0 exists, so the refusal comes from the kind of call
    // and not from a bad index.
    EXPECT_EQ(plugin().callP(code::kSetParameterElementValue, &element, instance->id()).UIntValue,
              hostlib::result::kFail);
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(InstanceParametersTest, InstancesKeepTheirOwnValues)
{
    auto first = instantiate(64, 36);
    auto second = instantiate(64, 36);
    ASSERT_TRUE(first && second);
    // 0.25 differs from the default of 1 for "Mix", so storage shared between the instances would
    // show in the second one's value.
    first->setParam(7, 0.25f);
    EXPECT_FLOAT_EQ(first->getParam(7), 0.25f);
    EXPECT_FLOAT_EQ(second->getParam(7), 1.0f);
    // A fresh instance starts on "Full Frame" and "Alpha (QelKeyer)".
    EXPECT_EQ(second->paramDisplay(19), "Full Frame");
    EXPECT_EQ(second->paramDisplay(20), "Alpha (QelKeyer)");
    EXPECT_CLEAN_GL(first->deinstantiate());
    EXPECT_CLEAN_GL(second->deinstantiate());
}

TEST_F(InstanceParametersTest, DisplayNameHonoursTheBufferSize)
{
    auto instance = instantiate(64, 36);
    ASSERT_TRUE(instance);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // maxToWrite counts characters; the terminator comes on top.
    hostlib::ParameterStringStruct request{22, {buffer, 6}};
    // Six characters and the terminator fill bytes 0 to 6 of the buffer, which leaves byte 7 to
    // show whether the plugin wrote too far.
    ASSERT_EQ(plugin().callP(code::kGetParameterDisplayName, &request, instance->id()).UIntValue,
              hostlib::result::kSuccess);
    EXPECT_STREQ(buffer, "Render");
    EXPECT_EQ(buffer[7], '#');
    hostlib::ParameterStringStruct noBuffer{22, {nullptr, 6}};
    // A null buffer is refused although the count asks for six characters.
    EXPECT_EQ(plugin().callP(code::kGetParameterDisplayName, &noBuffer, instance->id()).UIntValue,
              hostlib::result::kFail);
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(InstanceParametersTest, NoParameterEventsArePending)
{
    auto instance = instantiate(64, 36);
    ASSERT_TRUE(instance);
    hostlib::ParameterEventStruct events[4];
    hostlib::ParameterEventsStruct request{4, events};
    // The count goes in as 4, the room in the array, and must come back as 0. A call that reported
    // success without filling in the request would leave the 4 and fail the check below.
    ASSERT_EQ(plugin().callP(code::kGetParameterEvents, &request, instance->id()).UIntValue,
              hostlib::result::kSuccess);
    EXPECT_EQ(request.numEvents, 0u);
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

}  // namespace
