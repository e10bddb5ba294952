/*
 * Hands argument lists, without the program's name, to the preview's command-line parser and
 * checks what comes back: options landing in their fields, combinations and values refused with a
 * message, and the help text. Refusals are matched by a fragment of the message, so the wording
 * around it can change without breaking a test.
 */
#include "PreviewOptions.h"

#include <gtest/gtest.h>

namespace {

using qppreview::parsePreviewOptions;

TEST(PreviewOptions, AScriptedRun)
{
    const auto parsed = parsePreviewOptions({"clip.avi", "--preset", "look.json", "--frames", "30", "--screenshot",
        "out.png", "--key", "clean-plate", "--size", "640x360", "--no-loop"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const auto& o = parsed.options;
    EXPECT_EQ(o.input, "clip.avi");
    EXPECT_EQ(o.presetPath, "look.json");
    // Asserted, not just expected, because the next line dereferences it.
    ASSERT_TRUE(o.frames);
    EXPECT_EQ(*o.frames, 30u);
    EXPECT_EQ(o.screenshotPath, "out.png");
    EXPECT_TRUE(o.keyOn);
    EXPECT_EQ(o.width, 640u);
    EXPECT_EQ(o.height, 360u);
    EXPECT_FALSE(o.loop);
    // No argument above asks for pass times, so this pins what the parser sets by itself.
    EXPECT_TRUE(o.passTimes);
}

TEST(PreviewOptions, RefusesWhatCannotWork)
{
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    // The last two rows spell one file in two ways: ./a.png and out/../a.png both reduce to a.png,
    // so comparing the raw strings would miss the clash.
    const Case cases[] = {
        {{}, "give an INPUT file or --camera"},
        {{"clip.avi", "--camera", "/dev/video0"}, "not both"},
        {{"--camera", "/dev/video0", "--size", "64x64"}, "--camera-size"},
        {{"clip.avi", "--size", "640"}, "--size takes WIDTHxHEIGHT"},
        {{"clip.avi", "--window-screenshot", "w.png"}, "needs --frames"},
        {{"clip.avi", "--frames", "0"}, "--frames"},
        {{"clip.avi", "--key", "green"}, "--key"},
        {{"clip.avi", "--unknown"}, "--unknown"},
        // The rules qp-render has for the same options.
        {{"clip.avi", "--bpm", "nan"}, "--bpm takes a tempo from 1 to 1000"},
        {{"clip.avi", "--size", "20000x10"}, "each side 1 to 16384"},
        {{"clip.avi", "--frames", "10000001"}, "from 1 to 10000000"},
        {{"clip.avi", "--preset", "a.json", "--preset", "b.json"}, "--preset"},
        {{"clip.avi", "--frames", "3", "--plate-frames", "9"}, "add --key clean-plate"},
        {{"clip.avi", "--camera-size", "320x240"}, "--camera-size is for a camera"},
        {{"clip.avi", "--frames", "3", "--screenshot", "a.png", "--window-screenshot", "./a.png"},
            "name the same file"},
        {{"clip.avi", "--frames", "3", "--screenshot", "out/../a.png", "--window-screenshot", "a.png"},
            "name the same file"},
    };
    for (const Case& c : cases) {
        const auto parsed = parsePreviewOptions(c.args);
        // The fragment is printed on failure because it tells which row of the table was accepted.
        EXPECT_FALSE(parsed.ok()) << c.said;
        EXPECT_NE(parsed.error.find(c.said), std::string::npos) << parsed.error;
    }
}

TEST(PreviewOptions, TheHelpSaysWhereThePluginIsLookedForAndThatAudioIsDropped)
{
    const auto parsed = parsePreviewOptions({"--help"});
    // Help has to come without an input named, although an empty argument list is refused for
    // lacking one.
    ASSERT_TRUE(parsed.helpShown);
    // As the tools look: $QP_PLUGIN, beside the tool, one folder up, then the build's.
    EXPECT_NE(parsed.help.find("beside this tool or one folder up"), std::string::npos) << parsed.help;
    EXPECT_NE(parsed.help.find("Audio in the input is not played"), std::string::npos) << parsed.help;
}

}  // namespace
