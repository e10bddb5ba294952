// JSON presets against a parameter table shaped like the plugin's: what Save writes reads back
// to the same values, and every problem of a preset is named, none silently dropped.
#include "ParameterPreset.h"

#include "hostlib/HostABI.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qprender {
namespace {

// A hand-made table of seven parameters stands in for a plugin's, and preset text passes through
// it both ways: presetText writes values out, parsePreset turns names and labels back into values
// that carry the table's index, and presetOverDefaults adds the parameters a preset leaves out.
// Reading gives either values or a list of problems. The later tests use real files:
// planPresetFile decides whether a name may be written, and writePresetFile and readPresetFile do
// the work, once on a disk without room. The tests look values up by index, so each index must
// equal its place in the table.
hostlib::ParamInfo param(uint32_t index, const std::string& name, uint32_t type, float minimum = 0.0f,
    float maximum = 1.0f, std::vector<std::string> labels = {})
{
    hostlib::ParamInfo p;
    p.index = index;
    p.name = name;
    // Only this parameter has a display name that differs from its name, which lets the presets
    // below use either one.
    p.displayName = name == "Render_Scale" ? "Render Scale" : name;
    p.type = type;
    p.hasRange = true;
    p.minimum = minimum;
    p.maximum = maximum;
    // An option's value is the position of its label, so "50%", the fourth label of Render_Scale,
    // is 3.0. Parameters without labels get no element values.
    for (size_t i = 0; i < labels.size(); ++i)
        p.elementValues.push_back(static_cast<float>(i));
    // Moved only now, because the loop above still needs the size of the list.
    p.elementNames = std::move(labels);
    return p;
}

// Built on the first call and shared by every test after that, so it is const; a test that needs
// other defaults changes a copy. The text parameter stays last, so that the settable ones have the
// indexes 0 to 5 without a gap.
const std::vector<hostlib::ParamInfo>& table()
{
    namespace type = hostlib::param_type;
    static const std::vector<hostlib::ParamInfo> parameters{
        param(0, "Mix", type::kStandard),
        param(1, "Rate", type::kStandard, 0.0f, 6.0f),
        param(2, "Scope", type::kOption, 0.0f, 1.0f, {"Full Frame", "Person"}),
        param(3, "Render_Scale", type::kOption, 0.0f, 3.0f, {"Auto", "Full", "75%", "50%"}),
        param(4, "Freeze", type::kBoolean),
        param(5, "Copies", type::kInteger, 1.0f, 8.0f),
        param(6, "Title", type::kText),
    };
    return parameters;
}

TEST(ParameterPreset, WhatIsSavedReadsBackToTheSameValues)
{
    // One value for each row of the table, in its order: Scope 1 is "Person", Render_Scale 3 is
    // "50%", and Freeze 1 is true. The last one belongs to Title and is never written.
    const std::vector<float> values{0.1f, 5.5f, 1.0f, 3.0f, 1.0f, 4.0f, 0.0f};
    const std::string text = presetText(table(), values, "QP11");
    // Options by label, switches as true/false; the text parameter is not a preset's.
    EXPECT_NE(text.find("\"Scope\": \"Person\""), std::string::npos) << text;
    // The key written is the parameter's name and not its display name, though reading takes both.
    EXPECT_NE(text.find("\"Render_Scale\": \"50%\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Freeze\": true"), std::string::npos) << text;
    EXPECT_EQ(text.find("Title"), std::string::npos) << text;
    // Numbers as short as they read back: 0.1f is written 0.1.
    EXPECT_NE(text.find("\"Mix\": 0.1,"), std::string::npos) << text;

    const PresetReading reading = parsePreset(text, table(), "QP11");
    ASSERT_TRUE(reading.ok()) << reading.describeProblems();
    // Six values for seven parameters, as Title is left out. Each is matched through its index
    // below, which also shows that the name led back to the right row.
    ASSERT_EQ(reading.values.size(), 6u);
    for (const ResolvedParameter& value : reading.values)
        EXPECT_EQ(value.value, values[value.index]) << value.name;  // exactly, 0.1f included
}

TEST(ParameterPreset, TakesDisplayNamesAndAnyCase)
{
    // There is no "plugin" entry here, and the preset is still accepted.
    const PresetReading reading = parsePreset(
        R"({"parameters": {"Render Scale": "full", "mix": 0.25, "Copies": 8}})", table(), "QP11");
    ASSERT_TRUE(reading.ok()) << reading.describeProblems();
    ASSERT_EQ(reading.values.size(), 3u);
    // Values keep the preset's order, not the table's: Render Scale comes first although its index
    // is 3. "full" matches the second label, "Full", and so becomes 1.
    EXPECT_EQ(reading.values[0].index, 3u);
    EXPECT_EQ(reading.values[0].value, 1.0f);
    EXPECT_EQ(reading.values[1].value, 0.25f);
    EXPECT_EQ(reading.values[2].value, 8.0f);
}

TEST(ParameterPreset, NamesEveryProblemAndAppliesNothing)
{
    struct Case {
        const char* preset;
        std::vector<std::string> problems;  // each must be said, in this order
    };
    // The rows go from text that is no JSON, through wrong entries at the top level, to single
    // parameters. Several rows hold more than one mistake, to show that reading goes on after the
    // first.
    const Case cases[] = {
        {"{", {"not valid JSON"}},
        {R"({"parameters": {"Mix": 1e309}})", {"a number beyond any parameter's range: '1e309'"}},
        {"[1, 2]", {"no \"parameters\" object"}},
        {R"({"parameters": [1]})", {"no \"parameters\" object"}},
        {R"({"plugin": "XXXX", "parameters": {}})", {"for the plugin \"XXXX\", not for \"QP11\""}},
        {R"({"parameters": {}, "colour": 1})", {"unknown entry \"colour\""}},
        {R"({"parameters": {"Sparkle": 1, "Mix": 0.5, "Glitter": true}})",
            {"unknown parameter \"Sparkle\"", "unknown parameter \"Glitter\""}},
        {R"({"parameters": {"Mix": "0.5", "Scope": 1, "Freeze": 1, "Rate": null}})",
            {"\"Mix\" takes a number, not a text", "\"Scope\" takes one of its labels as a text, not a number",
                "\"Freeze\" is a switch: true or false, not a number", "\"Rate\" takes a number, not null"}},
        {R"({"parameters": {"Rate": 6.5, "Mix": -0.1, "Copies": 2.5, "Scope": "Everyone"}})",
            {"\"Rate\" takes a number from 0 to 6", "\"Mix\" takes a number from 0 to 1",
                "\"Copies\" takes a whole number", "\"Scope\" has no option \"Everyone\""}},
        {R"({"parameters": {"Title": "hello"}})", {"\"Title\" is a text parameter"}},
        // The JSON reader would keep only the last of each.
        {R"({"parameters": {"Mix": 0.2, "Rate": 1, "Mix": 0.3}})", {"parameter \"Mix\" is given twice"}},
        {R"({"parameters": {"Mix": 0.2}, "parameters": {"Rate": 1}})", {"entry \"parameters\" is given twice"}},
        {R"({"parameters": {"Render_Scale": "Full", "Render Scale": "50%"}})",
            {"\"Render_Scale\" and \"Render Scale\" both name the parameter \"Render_Scale\""}},
        {R"({"parameters": {"mix": 0.2, "Mix": 0.3}})", {"\"mix\" and \"Mix\" both name the parameter \"Mix\""}},
    };
    for (const Case& c : cases) {
        const PresetReading reading = parsePreset(c.preset, table(), "QP11");
        // All or nothing: the row with "Sparkle" also sets Mix to a valid 0.5, and even that value
        // must not come back.
        EXPECT_TRUE(reading.values.empty()) << c.preset;
        // The count has to match before the loop below, which would otherwise read past the end of
        // a shorter list. It also catches problems that were reported but not expected.
        ASSERT_EQ(reading.problems.size(), c.problems.size()) << c.preset << "\n" << reading.describeProblems();
        for (size_t i = 0; i < c.problems.size(); ++i)
            EXPECT_NE(reading.problems[i].find(c.problems[i]), std::string::npos)
                << c.preset << "\nwanted: " << c.problems[i] << "\ngot: " << reading.problems[i];
    }
}

TEST(ParameterPreset, SetsEveryParameterTheOnesItDoesNotNameToTheirDefaults)
{
    // A copy, since the shared table is const and the other tests rely on it.
    std::vector<hostlib::ParamInfo> parameters = table();
    // No default is 0, so a parameter that was merely left at zero shows up as a mistake.
    for (hostlib::ParamInfo& p : parameters)
        p.defaultValue = p.type == hostlib::param_type::kInteger ? 2.0f : 1.0f;
    // "Full Frame" has the value 0 while the default of Scope is 1: a value the preset names must
    // win even when it is zero.
    const PresetReading reading = parsePreset(R"({"parameters": {"Rate": 5, "Scope": "Full Frame"}})", parameters, "QP11");
    ASSERT_TRUE(reading.ok()) << reading.describeProblems();
    const std::vector<ResolvedParameter> every = presetOverDefaults(parameters, reading.values);
    // All six settable parameters, in the table's order; the text parameter is no preset's.
    const std::vector<float> expected{1.0f, 5.0f, 0.0f, 1.0f, 1.0f, 2.0f};
    ASSERT_EQ(every.size(), expected.size());
    for (size_t i = 0; i < every.size(); ++i) {
        // Index and position agree only because the one parameter left out, Title, is the last of
        // the table.
        EXPECT_EQ(every[i].index, i);
        EXPECT_EQ(every[i].value, expected[i]) << every[i].name;
    }
}

TEST(ParameterPreset, SaveReplacesOnlyAPresetAndNeverTheInputThePluginOrAScreenshot)
{
    test::TempFolder folder;
    const std::string clip = "\x1a\x45\xdf\xa3 Matroska bytes";
    test::writeFile(folder / "clip.mkv", clip);
    test::writeFile(folder / "plugin.so", "plugin");
    test::writeFile(folder / "shot.png", "picture");
    test::writeFile(folder / "look.json", R"({"plugin": "QP11", "parameters": {"Mix": 0.5}})");
    // Valid JSON but no preset, so Save must not replace it even though its name ends in .json.
    test::writeFile(folder / "notes.json", R"({"todo": ["colours"]})");
    ::symlink("clip.mkv", (folder / "clip-link.json").c_str());
    ::symlink("shot.png", (folder / "shot-link.json").c_str());
    ::symlink("plugin.so", (folder / "plugin-link.json").c_str());
    ProtectedFiles files;
    files.input = folder / "clip.mkv";
    // The preset in use is listed among the files read, next to the plugin, and yet it is the one
    // of them that Save may replace.
    files.read = {folder / "look.json", folder / "plugin.so"};
    // The empty name must not match anything: new.json below is still allowed with it in the list.
    const std::vector<std::string> screenshots{folder / "shot.png", ""};

    struct Case {
        std::string name;
        const char* said;  // null: Save may write there
    };
    // The clip and the screenshot under their own names already fail on the ending. Only the
    // links, whose names end in .json, get as far as the comparison with the protected files,
    // which has to follow a link to its target.
    const Case cases[] = {
        {folder / "look.json", nullptr},  // the preset in use: what Save is for
        {folder / "new.json", nullptr},
        {folder / "clip.mkv", "ends in .json"},
        {folder / "shot.png", "ends in .json"},
        {folder / "look", "ends in .json"},
        {folder / "clip-link.json", "is the input"},
        {folder / "plugin-link.json", "is the plugin"},
        {folder / "shot-link.json", "is the screenshot"},
        {folder / "notes.json", "is not a preset this plugin loads (the preset has no \"parameters\" object)"},
        {folder / "missing/look.json", "does not exist"},
        {folder.path() + "/", "ends in .json"},
    };
    for (const Case& c : cases) {
        OutputPlan plan;
        std::string error;
        // The table and the plugin's name are needed because a file that already exists is judged
        // as a preset first; the reason in brackets for notes.json is the same text that
        // parsePreset reports.
        const bool allowed = planPresetFile(c.name, files, screenshots, table(), "QP11", &plan, &error);
        EXPECT_EQ(allowed, c.said == nullptr) << c.name << ": " << error;
        if (c.said) {
            EXPECT_NE(error.find(c.said), std::string::npos) << c.name << ": " << error;
        }
    }
    EXPECT_EQ(test::readFile(folder / "clip.mkv"), clip);
}

TEST(ParameterPreset, FilesAreWrittenWholeOrNotAtAll)
{
    test::TempFolder folder;
    std::string error;
    ASSERT_TRUE(writePresetFile(folder / "look.json", "{\"parameters\": {}}\n", &error)) << error;
    EXPECT_EQ(test::readFile(folder / "look.json"), "{\"parameters\": {}}\n");
    // The preset is the only entry, so writing left no temporary file beside it.
    EXPECT_EQ(test::folderEntries(folder.path()), std::vector<std::string>{"look.json"});
    // A missing folder is reported by the full name of the file and is not created.
    EXPECT_FALSE(writePresetFile(folder / "missing/look.json", "{}", &error));
    EXPECT_NE(error.find("missing/look.json"), std::string::npos) << error;

    // A file that cannot be read is reported in the same list as mistakes in its text, so a caller
    // has one place to look.
    const PresetReading unreadable = readPresetFile(folder / "none.json", table(), "QP11");
    ASSERT_EQ(unreadable.problems.size(), 1u);
    EXPECT_NE(unreadable.problems[0].find("cannot read the preset"), std::string::npos);
    EXPECT_NE(unreadable.problems[0].find("No such file or directory"), std::string::npos) << unreadable.problems[0];
    const PresetReading aFolder = readPresetFile(folder.path(), table(), "QP11");
    ASSERT_EQ(aFolder.problems.size(), 1u);
    EXPECT_NE(aFolder.problems[0].find("is a folder"), std::string::npos) << aFolder.problems[0];
}

TEST(ParameterPreset, SavingOnAFullDiskKeepsTheEarlierFile)
{
    test::SmallDisk disk(64 * 1024);
    // Where such a disk cannot be set up, the test is skipped with the reason and does not fail.
    if (!disk.available())
        GTEST_SKIP() << disk.whyNot();
    test::writeFile(disk / "look.json", "earlier");
    // The disk is filled only after the earlier file is on it, as that file needs room as well.
    disk.fill(0);
    std::string error;
    // 8194 bytes against the 7 of the earlier file, so the new text needs room that the full disk
    // does not have.
    EXPECT_FALSE(writePresetFile(disk / "look.json", std::string(8192, ' ') + "{}", &error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(test::readFile(disk / "look.json"), "earlier");
    // Besides the file that fills the disk only the earlier preset is left: the failed write must
    // also clear away whatever it had begun.
    EXPECT_EQ(test::folderEntries(disk.path()), (std::vector<std::string>{"filler", "look.json"}));
}

}  // namespace
}  // namespace qprender
