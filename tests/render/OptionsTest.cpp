// The command line: what is accepted, and that every malformed value is refused with a message
// naming the option, before anything is loaded.
#include "Options.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qprender {
namespace {

// Argument lists go through parseCommandLine, and the tests check either the options or the error
// it returns. Accepted command lines are compared field by field; refused ones are rows of a
// table, each run by one parameterised test that looks for a piece of the message. Input names
// such as in.avi are never created here. The choice of the plugin's path is tested separately
// through choosePluginPath, once with a real file in a temporary working folder.
ParsedCommandLine parse(std::vector<std::string> args) { return parseCommandLine(args); }

TEST(RenderOptions, InputOutputAndValuesInBothSpellings)
{
    // The output stands between options on purpose: positional arguments are picked out wherever
    // they occur. The key settings are accepted only because --key clean-plate is there too;
    // without it they are refused, as the table below shows.
    const ParsedCommandLine parsed
        = parse({"in.avi", "--frames", "12", "--start=1.5", "--fps", "24", "--bpm=90", "--size", "384x288", "out/",
            "--set", "Scope=Person", "--set=Render Scale=50%", "--key", "clean-plate", "--plate-frames", "9",
            "--key-threshold", "0.2", "--key-softness", "0", "--key-cleanup", "0", "--plugin", "p.so"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const RenderOptions& o = parsed.options;
    EXPECT_EQ(o.input, "in.avi");
    EXPECT_EQ(o.output, "out/");
    EXPECT_EQ(o.frames, 12u);
    EXPECT_DOUBLE_EQ(o.startSeconds, 1.5);
    // An empty optional never equals a number, so this fails as well when --fps was not taken at
    // all.
    EXPECT_EQ(o.fps, 24.0);
    EXPECT_DOUBLE_EQ(o.bpm, 90.0);
    EXPECT_EQ(o.width, 384u);
    EXPECT_EQ(o.height, 288u);
    ASSERT_EQ(o.assignments.size(), 2u);
    EXPECT_EQ(o.assignments[0].name, "Scope");
    EXPECT_EQ(o.assignments[0].value, "Person");
    // Split at the first '=' only: a display name with a space and a value with '%' survive.
    EXPECT_EQ(o.assignments[1].name, "Render Scale");
    EXPECT_EQ(o.assignments[1].value, "50%");
    EXPECT_EQ(o.key, KeyMode::CleanPlate);
    EXPECT_EQ(o.plateFrames, 9u);
    EXPECT_FLOAT_EQ(o.keySettings.threshold, 0.2f);
    // Zero is a valid softness and cleanup radius, whereas a threshold of 0 is refused.
    EXPECT_FLOAT_EQ(o.keySettings.softness, 0.0f);
    EXPECT_EQ(o.keySettings.cleanupRadius, 0u);
    EXPECT_EQ(o.pluginPath, "p.so");
}

TEST(RenderOptions, DefaultsWhenOnlyInputAndOutputAreGiven)
{
    const ParsedCommandLine parsed = parse({"in.png", "out.png"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // Frames and rate are optionals, so "not given" stays distinct from every number. The size has
    // no optional: a width of 0 means that none was asked for.
    EXPECT_FALSE(parsed.options.frames.has_value());
    EXPECT_FALSE(parsed.options.fps.has_value());
    EXPECT_DOUBLE_EQ(parsed.options.bpm, 120.0);
    EXPECT_EQ(parsed.options.width, 0u);
    EXPECT_EQ(parsed.options.key, KeyMode::None);
    EXPECT_EQ(parsed.options.plateFrames, 31u);
}

TEST(RenderOptions, DoubleDashLetsANameStartWithADash)
{
    // Options before the "--" still count as options; both names after it are positional, whatever
    // they begin with.
    const ParsedCommandLine parsed = parse({"--frames", "2", "--", "-odd name.mp4", "out/"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.options.input, "-odd name.mp4");
}

TEST(RenderOptions, ListParamsNeedsNoInputAndTakesNone)
{
    EXPECT_TRUE(parse({"--list-params"}).ok());
    EXPECT_TRUE(parse({"--list-params", "--plugin", "x.so"}).options.listParams);
    // An input beside --list-params is an error and is not quietly ignored.
    EXPECT_FALSE(parse({"--list-params", "in.avi"}).ok());
}

// One refused command line and a piece of its error message. A piece such as "--frames" only
// checks that the option is named; longer ones also pin the limits or the advice given.
struct BadCommandLine {
    std::vector<std::string> args;
    const char* messagePart;
};

// Test names and listings show the case, not its bytes.
void PrintTo(const BadCommandLine& c, std::ostream* out) { *out << test::plainText(c.messagePart); }

// Holds no state of its own; it only ties the test body to the rows of the table below.
class RenderOptionsRefused : public ::testing::TestWithParam<BadCommandLine> { };

TEST_P(RenderOptionsRefused, WithAMessageNamingTheProblem)
{
    const ParsedCommandLine parsed = parseCommandLine(GetParam().args);
    EXPECT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error.find(GetParam().messagePart), std::string::npos) << parsed.error;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, RenderOptionsRefused,
    ::testing::Values(
        BadCommandLine{{"in.avi"}, "INPUT and an OUTPUT"},
        BadCommandLine{{"a", "b", "c"}, "too many"},
        BadCommandLine{{"a", "b", "--frobnicate"}, "unknown option --frobnicate"},
        BadCommandLine{{"a", "b", "--frames"}, "--frames needs a value"},
        BadCommandLine{{"a", "b", "--set", "Scope"}, "NAME=VALUE"},
        BadCommandLine{{"a", "b", "--set", "=Person"}, "NAME=VALUE"},
        BadCommandLine{{"a", "b", "--set", "Scope="}, "NAME=VALUE"},
        BadCommandLine{{"a", "b", "--frames", "0"}, "--frames"},
        BadCommandLine{{"a", "b", "--frames", "2.5"}, "--frames"},
        BadCommandLine{{"a", "b", "--frames", "-3"}, "--frames"},
        BadCommandLine{{"a", "b", "--start", "-1"}, "--start"},
        BadCommandLine{{"a", "b", "--start", "1s"}, "--start"},
        BadCommandLine{{"a", "b", "--fps", "0"}, "--fps"},
        BadCommandLine{{"a", "b", "--fps", "inf"}, "--fps"},
        BadCommandLine{{"a", "b", "--fps", "0.00001"}, "--fps"},  // below what ffmpeg takes
        BadCommandLine{{"a", "b", "--bpm", "nan"}, "--bpm"},
        BadCommandLine{{"a", "b", "--bpm", ""}, "--bpm"},
        BadCommandLine{{"a", "b", "--size", "384"}, "--size"},
        BadCommandLine{{"a", "b", "--size", "0x10"}, "--size"},
        BadCommandLine{{"a", "b", "--size", "20x"}, "--size"},
        BadCommandLine{{"a", "b", "--size", "99999x10"}, "--size"},
        BadCommandLine{{"a", "b", "--size", "16384x16384"}, "--size"},  // more than ffmpeg takes
        BadCommandLine{{"a", "b", "--size", "+64x48"}, "--size"},
        BadCommandLine{{"a", "b", "--start", " 1"}, "--start"},
        BadCommandLine{{"a", "b", "--key", "chroma"}, "--key"},
        BadCommandLine{{"a", "b", "--plate-frames", "2"}, "--plate-frames"},
        BadCommandLine{{"a", "b", "--key-threshold", "0"}, "--key-threshold"},
        BadCommandLine{{"a", "b", "--key-cleanup", "9"}, "--key-cleanup"},
        BadCommandLine{{"a", "b", "--preset", "x.json", "--preset", "y.json"}, "--preset is given 2 times"},
        BadCommandLine{{"a", "b", "--plate-frames", "9"}, "add --key clean-plate"},
        BadCommandLine{{"a", "b", "--key", "none", "--key-threshold", "0.2"}, "add --key clean-plate"},
        BadCommandLine{{"a", "b", "--bpm", "1001"}, "--bpm takes a tempo from 1 to 1000"},
        BadCommandLine{{"a", "b", "--frames", "10000001"}, "from 1 to 10000000"}),
    [](const auto& c) {
        // GoogleTest wants unique names made of letters, digits and underscores, while these
        // arguments hold dashes, dots and spaces. The joined text therefore goes through
        // test::caseName together with the row's index.
        std::string text;
        for (const std::string& arg : c.param.args)
            text += arg + " ";
        return test::caseName(c.index, text);
    });
// clang-format on

TEST(RenderOptions, TheHelpSaysThatAudioIsDropped)
{
    EXPECT_NE(usageText("qp-render").find("Audio in the input is dropped"), std::string::npos);
}

TEST(RenderOptions, TheLargestSizeFfmpegTakesIsAccepted)
{
    // The tallest shape is the plugin's limit (34 times as tall as wide), the widest only ffmpeg's.
    for (const char* size : {"16384x8192", "8192x16384", "11585X11585", "482x16384", "16384x1"}) {
        // 16384 x 8192 is 134217728 pixels, and 11585 x 11585 comes just below it at 134212225;
        // 16384 x 16384, twice as many, is in the refused table. At a height of 16384 the ratio of
        // 34 needs a width of at least 482, since 481 x 34 is only 16354. The capital X is
        // accepted as a separator too.
        const ParsedCommandLine parsed = parse({"a", "b", "--size", size});
        EXPECT_TRUE(parsed.ok()) << size << ": " << parsed.error;
    }
}

TEST(RenderOptions, APluginNamedWithoutFolderIsTheFileHereWhenThereIsOne)
{
    test::TempFolder folder;
    test::writeFile(folder / "here.so", "");
    // The working folder belongs to the whole process, so it is saved here and put back before the
    // results are checked; otherwise later tests would run inside a folder that is about to be
    // removed.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::string here = choosePluginPath("here.so", nullptr, "built.so");
    const std::string elsewhere = choosePluginPath("", "libelsewhere.so", "built.so");
    std::filesystem::current_path(previous);
    // The added "./" matters because the dynamic loader looks up a name without a slash on its
    // library path and not in the working folder.
    EXPECT_EQ(here, "./here.so");
    // Not a file here: left to the loader's library path.
    EXPECT_EQ(elsewhere, "libelsewhere.so");
}

TEST(RenderOptions, PluginPathPrefersOptionThenEnvironmentThenBuild)
{
    EXPECT_EQ(choosePluginPath("opt.so", "env.so", "built.so"), "opt.so");
    EXPECT_EQ(choosePluginPath("", "env.so", "built.so"), "env.so");
    // An environment variable that is set but empty counts as unset, just like the null pointer
    // below.
    EXPECT_EQ(choosePluginPath("", "", "built.so"), "built.so");
    EXPECT_EQ(choosePluginPath("", nullptr, "built.so"), "built.so");
}

}  // namespace
}  // namespace qprender
