// "--set" against a parameter table shaped like the plugin's: names and display names, option
// labels, ranges; and every kind of wrong value refused with a message.
#include "ParameterSettings.h"

#include "hostlib/HostABI.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qprender {
namespace {

// Resolves pairs of name and value texts with resolveParameters and checks the index and number
// that come out, or the message. The helper range makes a numeric parameter, option builds on it
// by changing the type and adding labels, and table() joins ten such entries with index equal to
// position. Two tables of cases drive the resolver one assignment at a time, one for accepted
// pairs and one for refused pairs. The remaining tests cover several assignments in one call and
// the printed listing of a table.
hostlib::ParamInfo range(uint32_t index, const std::string& name, float minimum, float maximum)
{
    hostlib::ParamInfo p;
    p.index = index;
    p.name = name;
    p.displayName = name;
    // "Motion_Decay" is shown as "Motion Decay", which gives the cases two spellings of one
    // parameter to try.
    std::replace(p.displayName.begin(), p.displayName.end(), '_', ' ');
    p.type = hostlib::param_type::kStandard;
    p.hasRange = true;
    p.minimum = minimum;
    p.maximum = maximum;
    return p;
}

// Makes an option parameter from its labels, with one value per label. There must be at least one
// label, because the maximum is computed from size() - 1, which is unsigned and would wrap for an
// empty list.
hostlib::ParamInfo option(
    uint32_t index, const std::string& name, std::vector<std::string> labels, std::vector<float> values = {})
{
    // The range counts label positions even when separate values are passed. Odd_Option has the
    // range 0 to 1 but the values 10 and 20, and its accepted case expects 20, so an option's
    // value is not held to this range.
    hostlib::ParamInfo p = range(index, name, 0.0f, static_cast<float>(labels.size() - 1));
    p.type = hostlib::param_type::kOption;
    // Without values of its own, a label stands for its position, so "75%" in Render_Scale becomes
    // 2. This has to run before the labels are moved away below.
    if (values.empty())
        for (size_t i = 0; i < labels.size(); ++i)
            values.push_back(static_cast<float>(i));
    p.elementNames = std::move(labels);
    p.elementValues = std::move(values);
    return p;
}

const std::vector<hostlib::ParamInfo>& table()
{
    // The lambda lets a constant table be filled step by step, once, on the first call. The
    // reference handed out stays valid for the rest of the run, so parameterized tests can share
    // it.
    static const std::vector<hostlib::ParamInfo> parameters = [] {
        std::vector<hostlib::ParamInfo> t;
        t.push_back(range(0, "Mix", 0.0f, 1.0f));
        t.push_back(range(1, "Motion_Decay", 0.0f, 0.99f));
        t.push_back(range(2, "Inertia", 0.0f, 2.0f));
        t.push_back(option(3, "Scope", {"Full Frame", "Person"}));
        t.push_back(option(4, "Mask_Source", {"Alpha (QelKeyer)", "Luma Key"}));
        t.push_back(option(5, "Render_Scale", {"Auto", "Full", "75%", "50%"}));
        // Element values that are not the indices: the element value is what a host sends.
        t.push_back(option(6, "Odd_Option", {"Low", "High"}, {10.0f, 20.0f}));
        // Starts as a numeric entry and then changes type, so Caption still has a range; its
        // refusal must come from the type.
        hostlib::ParamInfo text = range(7, "Caption", 0.0f, 1.0f);
        text.type = hostlib::param_type::kText;
        t.push_back(text);
        hostlib::ParamInfo flag = range(8, "Freeze", 0.0f, 1.0f);
        flag.type = hostlib::param_type::kBoolean;
        t.push_back(flag);
        // Differs from "Mix" only in case: "MIX" cannot be told apart.
        t.push_back(range(9, "mix", 0.0f, 1.0f));
        return t;
    }();
    return parameters;
}

struct Accepted {
    // Either the name or the display name, in any case, as a user may type it after --set.
    const char* name;
    const char* value;
    uint32_t index;
    // The number meant for the host, after a label or switch word has been translated: "High"
    // gives 20, "on" gives 1.
    float sent;
};

// Test names and listings show the case, not its bytes.
void PrintTo(const Accepted& c, std::ostream* out) { *out << test::plainText(std::string(c.name) + "=" + c.value); }

// Has no members of its own; a separate fixture type ties this table of cases to its own struct
// and test.
class ParameterAccepted : public ::testing::TestWithParam<Accepted> { };

TEST_P(ParameterAccepted, ResolvesToIndexAndHostValue)
{
    const ParameterResolution r = resolveParameters(table(), {{GetParam().name, GetParam().value}});
    ASSERT_TRUE(r.ok()) << r.error;
    // Guards the two reads of values[0] below.
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values[0].index, GetParam().index);
    EXPECT_FLOAT_EQ(r.values[0].value, GetParam().sent);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ParameterAccepted,
    ::testing::Values(
        Accepted{"Inertia", "0.5", 2, 0.5f},
        Accepted{"Inertia", "2", 2, 2.0f},                     // the maximum itself
        Accepted{"Inertia", "0", 2, 0.0f},                     // the minimum itself
        Accepted{"Inertia", "1e-1", 2, 0.1f},
        Accepted{"Motion_Decay", "0.99", 1, 0.99f},
        Accepted{"Motion Decay", "0.5", 1, 0.5f},              // display name
        Accepted{"Scope", "Person", 3, 1.0f},
        Accepted{"Render Scale", "50%", 5, 3.0f},              // display name and label
        Accepted{"Render_Scale", "Full", 5, 1.0f},
        Accepted{"render scale", "75%", 5, 2.0f},              // case ignored
        Accepted{"Scope", "person", 3, 1.0f},                  // case ignored
        Accepted{"Mask Source", "Alpha (QelKeyer)", 4, 0.0f},
        Accepted{"Odd_Option", "High", 6, 20.0f},              // the element value is sent
        Accepted{"Freeze", "on", 8, 1.0f},
        Accepted{"Freeze", "0", 8, 0.0f},
        Accepted{"Mix", "0.25", 0, 0.25f},                     // an exact match beats case
        Accepted{"mix", "0.25", 9, 0.25f}),
    [](const auto& c) { return test::caseName(c.index, std::string(c.param.name) + "=" + c.param.value); });
// clang-format on

struct Refused {
    const char* name;
    const char* value;
    // Part of the expected message. It also tells apart refusals that look alike: "2.5" for
    // Inertia is a number out of range, "0.5x" is no number at all.
    const char* messagePart;
};

// Test names and listings show the case, not its bytes.
void PrintTo(const Refused& c, std::ostream* out) { *out << test::plainText(std::string(c.name) + "=" + c.value); }

class ParameterRefused : public ::testing::TestWithParam<Refused> { };

TEST_P(ParameterRefused, WithAMessage)
{
    const ParameterResolution r = resolveParameters(table(), {{GetParam().name, GetParam().value}});
    EXPECT_FALSE(r.ok());
    // A refusal must not leave a half-filled list that a caller could apply by mistake.
    EXPECT_TRUE(r.values.empty());
    EXPECT_NE(r.error.find(GetParam().messagePart), std::string::npos) << r.error;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ParameterRefused,
    ::testing::Values(
        Refused{"Scoop", "Person", "unknown parameter \"Scoop\""},
        Refused{"Scope", "Persn", "no option \"Persn\"; its options are \"Full Frame\", \"Person\""},
        Refused{"Render Scale", "50", "no option \"50\""},     // labels, not numbers
        Refused{"Scope", "1", "no option"},
        Refused{"Inertia", "2.5", "from 0 to 2"},
        Refused{"Inertia", "-0.1", "from 0 to 2"},
        Refused{"Motion_Decay", "1", "from 0 to 0.99"},
        Refused{"Inertia", "abc", "takes a number"},
        Refused{"Inertia", "0.5x", "takes a number"},
        Refused{"Inertia", " 0.5", "takes a number"},
        Refused{"Inertia", "nan", "takes a number"},
        Refused{"Inertia", "inf", "takes a number"},
        Refused{"Freeze", "maybe", "on or off"},
        Refused{"Caption", "hello", "cannot be set"},
        Refused{"MIX", "0.5", "ambiguous"}),
    [](const auto& c) { return test::caseName(c.index, std::string(c.param.name) + "=" + c.param.value); });
// clang-format on

TEST(ParameterSettings, ManyAssignmentsKeepTheirOrderAndOneBadOneRefusesAll)
{
    const ParameterResolution good = resolveParameters(table(), {{"Scope", "Person"}, {"Inertia", "1.5"}});
    ASSERT_TRUE(good.ok()) << good.error;
    ASSERT_EQ(good.values.size(), 2u);
    // The result keeps the order of the assignments, not of the table: Scope has index 3 and still
    // comes before Inertia with index 2.
    EXPECT_EQ(good.values[0].index, 3u);
    EXPECT_EQ(good.values[1].index, 2u);

    // Scope is valid here, but 9 exceeds Inertia's maximum of 2, so the Scope value is withheld as
    // well.
    const ParameterResolution bad = resolveParameters(table(), {{"Scope", "Person"}, {"Inertia", "9"}});
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.values.empty());
}

TEST(ParameterSettings, TableListsNamesDisplayNamesRangesLabelsAndDefaults)
{
    // A small table of its own, because the shared one is const and the defaults below have to be
    // set.
    std::vector<hostlib::ParamInfo> t
        = {range(0, "Motion_Decay", 0.0f, 0.99f), option(1, "Render_Scale", {"Auto", "Full", "75%", "50%"})};
    t[0].defaultValue = 0.92f;
    // For an option the listing shows the default as a label: value 2 is the third of the four
    // labels, "75%".
    t[1].defaultValue = 2.0f;
    const std::string text = describeParameterTable(t);
    EXPECT_NE(text.find("Motion_Decay"), std::string::npos) << text;
    EXPECT_NE(text.find("Motion Decay"), std::string::npos) << text;
    // Minimum, maximum and then the default in parentheses. Floats are printed short, as 0.99
    // rather than the longer digits of the nearest binary value.
    EXPECT_NE(text.find("0 .. 0.99 (0.92)"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Auto\", \"Full\", \"75%\", \"50%\" (\"75%\")"), std::string::npos) << text;
}

}  // namespace
}  // namespace qprender
