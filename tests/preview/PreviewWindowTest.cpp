// The real qp-preview binary in a real window (the test runs under Xvfb): its screenshot of a
// scripted run is the plugin's output, the very frame qp-render writes for the same clip, frame
// and preset; and bad input of every kind ends with a message and an exit status, never a crash.
#include "TestSupport.h"
#include "tests/host/ImageFiles.h"
#include "tests/unit/ScopedEnvironmentVariable.h"

#include "Subprocess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using qprender::test::TempFolder;

// The clip's size is spelled out again as 96x64 in makeClip, so the two must change together.
constexpr uint32_t kWidth = 96, kHeight = 64;
// Frames count from 0, so the last is 7 and kComparedFrame must stay below 8. The message expected
// from the --no-loop run names this 8 too.
constexpr int kFrames = 8;
// Temporal state (motion, inertia, debris) builds up over frames: compare a frame that has some.
constexpr int kComparedFrame = 6;

// Writes a lossless clip, so every program that reads it starts from the same pixels. Failures are
// reported as expectations, and the path is returned even then.
std::string makeClip(const TempFolder& folder)
{
    const std::string clip = folder / "clip.mkv";
    std::string error;
    auto ffmpeg = qprender::Subprocess::start({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                                  "testsrc2=size=96x64:rate=10", "-frames:v", std::to_string(kFrames),
                                                  "-c:v", "ffv1", "-pix_fmt", "bgra", "file:" + clip},
        qprender::Subprocess::Stream::Closed, qprender::Subprocess::Stream::Closed, &error);
    EXPECT_TRUE(ffmpeg) << error;
    // When ffmpeg did not start there is no process to wait for, and -1 makes the check fail
    // without touching the null pointer.
    EXPECT_EQ(ffmpeg ? ffmpeg->wait() : -1, 0);
    return clip;
}

qprender::test::ProgramRun preview(std::vector<std::string> args)
{
    args.insert(args.begin(), QP_PREVIEW_TOOL);
    return qprender::test::runProgram(args);
}

qprender::test::ProgramRun render(std::vector<std::string> args)
{
    args.insert(args.begin(), QP_RENDER_TOOL);
    return qprender::test::runProgram(args);
}

// A failed read is reported here but does not stop the test; compare then copes with an empty
// image.
qptest::RgbaImage readImage(const std::string& path)
{
    qptest::RgbaImage image;
    std::string error;
    EXPECT_TRUE(qptest::readPng(path, &image, &error)) << error;
    return image;
}

// Both figures are in 8-bit steps, 0 to 255, over all channel values, alpha included.
struct Difference {
    int max = 0;
    double mean = 0.0;
};

Difference compare(const qptest::RgbaImage& a, const qptest::RgbaImage& b)
{
    Difference d;
    // Unequal or empty data counts as the largest difference, so the upper limits in the tests
    // fail. Only the number of bytes is compared, so a caller that cares about the shape must
    // check width and height itself.
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty())
        return {255, 255.0};
    double sum = 0.0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        const int delta = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        d.max = std::max(d.max, delta);
        sum += delta;
    }
    d.mean = sum / static_cast<double>(a.rgba.size());
    return d;
}

// "Render Scale" is written with a space here, while the saved preset is expected to have
// "Render_Scale". "Outline" is left out, and the save test relies on that to recognise a new file.
const char* const kLook = R"({"plugin": "QP11", "parameters": {
  "Xerox": 0.9, "Shapes": 0.8, "Studio_3D": 1, "Motion_Mode": "Motion", "Render Scale": "Full", "Inertia": 0.5}})";

TEST(PreviewWindow, ScreenshotIsTheRenderersFrameWithTheSamePreset)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    qprender::test::writeFile(folder / "look.json", kLook);
    const std::string frames = std::to_string(kComparedFrame + 1);

    // A live host's plugin makes a feature over a few frames while they go on (the reveal starts
    // later); the renderer's, in the frame that first asks for it. The window is run that way too.
    const testenv::ScopedEnvironmentVariable waits("FX_FIRST_USE_WAITS", "1");
    const auto shown = preview({clip, "--preset", folder / "look.json", "--frames", frames, "--screenshot",
        folder / "shot.png"});
    ASSERT_EQ(shown.status, 0) << shown.errors;
    const auto rendered = render({clip, folder / "rendered/", "--preset", folder / "look.json", "--frames", frames});
    ASSERT_EQ(rendered.status, 0) << rendered.errors;
    const auto plain = render({clip, folder / "plain/", "--frames", frames});
    ASSERT_EQ(plain.status, 0) << plain.errors;

    const std::string last = "/000" + std::to_string(kComparedFrame) + ".png";
    const qptest::RgbaImage screenshot = readImage(folder / "shot.png");
    const qptest::RgbaImage expected = readImage(folder / "rendered" + last);
    ASSERT_EQ(screenshot.width, kWidth);
    ASSERT_EQ(screenshot.height, kHeight);
    // Both run the same plugin on Mesa's llvmpipe with the same input bytes, times and values;
    // only the contexts differ (a GLX window here, an EGL pbuffer in qp-render). The output goes
    // through the same 8-bit framebuffer and straight-alpha conversion, so it must match exactly
    // up to one step of rounding.
    const Difference d = compare(screenshot, expected);
    EXPECT_LE(d.max, 1) << "the window's screenshot is not qp-render's frame " << kComparedFrame;
    EXPECT_LE(d.mean, 0.01);
    // And the preset did something: the default look differs clearly.
    EXPECT_GT(compare(screenshot, readImage(folder / "plain" + last)).mean, 2.0)
        << "the preset seems not applied";
}

TEST(PreviewWindow, TheControlsKeepTheirWidthInASmallWindow)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // 560 wide: the 440 of the controls leave 120 for the 96x64 picture, shown 120x80.
    const auto run = preview({clip, "--frames", "2", "--window", "560x400", "--window-screenshot", folder / "w.png"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const qptest::RgbaImage window = readImage(folder / "w.png");
    ASSERT_EQ(window.width, 560u);
    const auto pixel = [&](uint32_t x, uint32_t y) {
        const size_t at = (static_cast<size_t>(y) * window.width + x) * 4;
        return std::vector<uint8_t>(window.rgba.begin() + at, window.rgba.begin() + at + 3);
    };
    // The picture is centred on its area: its rows at the left edge are the ones not the background.
    uint32_t pictureRows = 0;
    for (uint32_t y = 0; y < window.height; ++y)
        pictureRows += pixel(4, y) != pixel(4, 0);
    EXPECT_NEAR(pictureRows, 80.0, 2.0) << "the picture's area is not the window less the controls' 440";
}

// Waits until the file exists and holds `text`; false after `seconds`.
bool waitForFileWith(const std::string& path, const std::string& text, int seconds)
{
    // Looks ten times a second. The preset exists before it is saved, so the text has to be
    // awaited and not just the file; a half-written file simply does not match yet.
    for (int i = 0; i < seconds * 10; ++i) {
        if (qprender::test::pathExists(path) && qprender::test::readFile(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int xdotool(std::vector<std::string> args)
{
    // Bounded: a window that never shows must fail the test, not hang it.
    args.insert(args.begin(), {"timeout", "60", "xdotool"});
    // When the limit is reached, timeout ends xdotool and returns a status other than 0, which the
    // callers' checks catch.
    return qprender::test::runProgram(args).status;
}

TEST(PreviewWindow, KeysStepTakeAScreenshotSaveThePresetAndQuit)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    qprender::test::writeFile(folder / "look.json", kLook);
    std::string error;
    // A person at the keyboard: paused on the first frame, Right steps to the second, F12 takes
    // the screenshot, Ctrl+S saves the look over the preset it started with, Ctrl+Q quits.
    auto window = qprender::Subprocess::start({"timeout", "180", QP_PREVIEW_TOOL, clip, "--paused", "--preset",
                                                  folder / "look.json", "--screenshot", folder / "shot.png"},
        qprender::Subprocess::Stream::Closed, qprender::Subprocess::Stream::Closed, &error);
    ASSERT_TRUE(window) << error;
    // The search waits until the window is visible, and the focus must be there before any key is
    // sent. The 300 ms between keys give Right time to show the second frame before F12 takes it.
    EXPECT_EQ(xdotool({"search", "--sync", "--onlyvisible", "--name", "^qp-preview$", "windowfocus", "--sync", "key",
                  "--delay", "300", "Right", "F12", "ctrl+s"}),
        0);
    // Save writes every parameter the plugin has, "Outline" among them, which the look left out.
    const bool saved = waitForFileWith(folder / "look.json", "\"Outline\": 0.6", 120);
    // This is an expectation and not an assertion, so that a failed save still goes on to Ctrl+Q
    // and the window is closed. The assertion follows once the process has ended.
    EXPECT_TRUE(saved) << qprender::test::readFile(folder / "look.json");
    EXPECT_EQ(xdotool({"key", "ctrl+q"}), 0);
    // The timeout wrapper passes on the preview's own status, or gives one other than 0 if the 180
    // seconds run out.
    EXPECT_EQ(window->wait(), 0) << "the window did not end cleanly on Ctrl+Q";
    ASSERT_TRUE(saved);

    const std::string look = qprender::test::readFile(folder / "look.json");
    for (const char* kept : {"\"Xerox\": 0.9", "\"Motion_Mode\": \"Motion\"", "\"Render_Scale\": \"Full\"",
             "\"Inertia\": 0.5"})
        EXPECT_NE(look.find(kept), std::string::npos) << kept << " not in\n" << look;
    // The saved look renders what the window showed: the second frame.
    const auto rendered = render({clip, folder / "rendered/", "--preset", folder / "look.json", "--frames", "2"});
    ASSERT_EQ(rendered.status, 0) << rendered.errors;
    // The window opened paused on frame 0 and Right moved it to frame 1, which the renderer writes
    // as 0001.png.
    const Difference d = compare(readImage(folder / "shot.png"), readImage(folder / "rendered/0001.png"));
    EXPECT_LE(d.max, 1);
    EXPECT_LE(d.mean, 0.01);
}

// A window at the keyboard: started paused with these arguments, `keys` pressed in turn once it
// shows, then Ctrl+Q. What it said on standard error.
std::string pressKeysAndQuit(std::vector<std::string> args, const std::vector<std::string>& keys)
{
    args.insert(args.begin(), {"timeout", "180", QP_PREVIEW_TOOL});
    args.push_back("--paused");
    std::string error;
    auto window = qprender::Subprocess::start(args, qprender::Subprocess::Stream::Closed,
        qprender::Subprocess::Stream::Closed, &error, qprender::Subprocess::Errors::Kept);
    EXPECT_TRUE(window) << error;
    if (!window)
        return error;
    std::vector<std::string> press
        = {"search", "--sync", "--onlyvisible", "--name", "^qp-preview$", "windowfocus", "--sync", "key", "--delay", "300"};
    press.insert(press.end(), keys.begin(), keys.end());
    EXPECT_EQ(xdotool(press), 0);
    EXPECT_EQ(xdotool({"key", "ctrl+q"}), 0);
    EXPECT_EQ(window->wait(), 0) << window->keptErrors();
    return window->keptErrors();
}

TEST(PreviewWindow, SaveNeverReplacesAFileThatIsNoPreset)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // Another clip named as the preset by mistake: Load refuses it, and Save must not replace it.
    const std::string video = "\x1a\x45\xdf\xa3 another clip's Matroska bytes";
    qprender::test::writeFile(folder / "other.mkv", video);
    const std::string said = pressKeysAndQuit({clip, "--preset", folder / "other.mkv"}, {"ctrl+s"});
    EXPECT_EQ(qprender::test::readFile(folder / "other.mkv"), video);
    EXPECT_NE(said.find("ends in .json"), std::string::npos) << said;
    EXPECT_EQ(said.find("saved the preset"), std::string::npos) << said;
}

TEST(PreviewWindow, LoadSetsEveryParameterAsTheRendererDoes)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    const std::string look = folder / "look.json";
    qprender::test::writeFile(look, kLook);
    std::string error;
    auto window = qprender::Subprocess::start({"timeout", "180", QP_PREVIEW_TOOL, clip, "--paused", "--preset", look},
        qprender::Subprocess::Stream::Closed, qprender::Subprocess::Stream::Closed, &error);
    ASSERT_TRUE(window) << error;
    // The first Save shows that the look is applied; then the file becomes a look that names only
    // "Shapes", which Load applies: "Xerox" goes back to its default (0.6), not the 0.9 of before.
    EXPECT_EQ(xdotool({"search", "--sync", "--onlyvisible", "--name", "^qp-preview$", "windowfocus", "--sync", "key",
                  "ctrl+s"}),
        0);
    EXPECT_TRUE(waitForFileWith(look, "\"Outline\": 0.6", 120)) << qprender::test::readFile(look);
    qprender::test::writeFile(look, R"({"plugin": "QP11", "parameters": {"Shapes": 0.3}})");
    EXPECT_EQ(xdotool({"key", "--delay", "300", "ctrl+o", "ctrl+s"}), 0);
    const bool saved = waitForFileWith(look, "\"Outline\": 0.6", 120);
    EXPECT_EQ(xdotool({"key", "ctrl+q"}), 0);
    EXPECT_EQ(window->wait(), 0);
    ASSERT_TRUE(saved) << qprender::test::readFile(look);
    const std::string loaded = qprender::test::readFile(look);
    for (const char* value : {"\"Shapes\": 0.3", "\"Xerox\": 0.6", "\"Motion_Mode\": \"No Motion\"",
             "\"Render_Scale\": \"Auto\"", "\"Inertia\": 1"})
        EXPECT_NE(loaded.find(value), std::string::npos) << value << " not in\n" << loaded;
}

struct BadInput {
    // Becomes the end of the test's name, so it may hold letters, digits and underscores only.
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test folder
    const char* faults;             // QP_FAULTS for the test build of the plugin, or null
    // In the cases below, 1 goes with an input, camera or plugin that cannot be used, and 2 with a
    // command line or preset that is refused.
    int status;
    std::vector<std::string> said;  // each must appear on standard error
};

class PreviewRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(PreviewRefuses, WithAClearMessage)
{
    const BadInput& bad = GetParam();
    TempFolder folder;
    const std::string clip = makeClip(folder);
    qprender::test::writeFile(folder / "notes.txt", "not a picture\n");
    // Four entries are wrong in different ways and must all be reported in one run: an unknown
    // name, a text for a number, a number out of range and an unknown option. "Mix" appears in no
    // expected message.
    qprender::test::writeFile(folder / "bad.json", R"({"plugin": "QP11", "parameters": {
        "Sparkle": 1, "Xerox": "high", "Rate": 7, "Scope": "Everyone", "Mix": 0.5}})");
    std::vector<std::string> args;
    // "@clip" becomes the generated clip, "@bad.json" the file of that name in the folder, and
    // anything without the sign passes unchanged.
    for (const std::string& arg : bad.args)
        args.push_back(arg == "@clip" ? clip : arg[0] == '@' ? folder / arg.substr(1) : arg);
    args.insert(args.end(), {"--frames", "2", "--screenshot", folder / "shot.png"});
    // The child process inherits the variable. It is removed right after the run, so the next case
    // starts without faults.
    if (bad.faults)
        ::setenv("QP_FAULTS", bad.faults, 1);
    const auto run = preview(args);
    ::unsetenv("QP_FAULTS");
    EXPECT_EQ(run.status, bad.status) << run.errors;
    for (const std::string& text : bad.said)
        EXPECT_NE(run.errors.find(text), std::string::npos) << "\"" << text << "\" not in:\n" << run.errors;
    // The run was asked for a screenshot, and a refused run must not leave one behind.
    EXPECT_FALSE(qprender::test::pathExists(folder / "shot.png"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewRefuses,
    ::testing::Values(
        BadInput{"MissingFile", {"@missing.avi"}, nullptr, 1, {"no such file", "missing.avi"}},
        BadInput{"UnreadableFile", {"@notes.txt"}, nullptr, 1, {"cannot read", "notes.txt"}},
        BadInput{"AbsentCamera", {"--camera", "/dev/qp-no-such-camera"}, nullptr, 1,
            {"no camera at /dev/qp-no-such-camera"}},
        BadInput{"NotACamera", {"--camera", "/dev/null"}, nullptr, 1, {"/dev/null gave no picture"}},
        BadInput{"PluginThatIsNoLibrary", {"@clip", "--plugin", "@notes.txt"}, nullptr, 1,
            {"cannot load the plugin"}},
        BadInput{"PluginThatFailsToInitialise", {"@clip", "--plugin", QP_FAULT_PLUGIN}, "pass-program:mask", 1,
            {"did not instantiate"}},
        BadInput{"PresetWithUnknownNamesWrongTypesAndRanges", {"@clip", "--preset", "@bad.json"}, nullptr, 2,
            {"unknown parameter \"Sparkle\"", "\"Xerox\" takes a number, not a text", "\"Rate\" takes a number from 0 to 6",
                "\"Scope\" has no option \"Everyone\"", "not applied"}},
        BadInput{"MissingPreset", {"@clip", "--preset", "@none.json"}, nullptr, 2, {"cannot read the preset"}},
        BadInput{"NoSource", {}, nullptr, 2, {"give an INPUT file or --camera"}}),
    [](const ::testing::TestParamInfo<BadInput>& testCase) { return std::string(testCase.param.name); });

struct RefusedScreenshot {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test folder
    const char* said;
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages instead
// of the bytes of the struct.
void PrintTo(const RefusedScreenshot& c, std::ostream* out) { *out << c.name; }

class PreviewRefusesScreenshot : public ::testing::TestWithParam<RefusedScreenshot> { };

TEST_P(PreviewRefusesScreenshot, BeforeTheFirstFrameAndTouchesNothing)
{
    const RefusedScreenshot& bad = GetParam();
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // The input is a PNG so that the same path also passes as a screenshot name; a clip would be
    // turned down for its ending before the comparison with the input mattered.
    ASSERT_EQ(render({clip, folder / "still.png", "--frames", "1"}).status, 0);
    qprender::test::writeFile(folder / "look.json", kLook);
    // A copy, so that a wrongly accepted screenshot would overwrite this file and not the built
    // plugin. The links below have relative targets, which resolve inside the folder.
    std::filesystem::copy_file(QP_FAULT_PLUGIN, folder / "plugin.so");
    ::symlink("still.png", (folder / "still-link.png").c_str());
    ::symlink("look.json", (folder / "look-link.png").c_str());
    ::symlink("plugin.so", (folder / "plugin-link.png").c_str());
    // The folder's names reveal an added or removed file, and the contents of the three targets
    // reveal one overwritten in place, directly or through a link.
    const auto snapshot = [&] {
        std::vector<std::string> files = qprender::test::folderEntries(folder.path());
        for (const char* name : {"still.png", "look.json", "plugin.so"})
            files.push_back(qprender::test::readFile(folder / name));
        return files;
    };
    const std::vector<std::string> before = snapshot();
    std::vector<std::string> args;
    for (const std::string& arg : bad.args)
        args.push_back(arg[0] == '@' ? folder / arg.substr(1) : arg);
    args.insert(args.end(), {"--frames", "2"});
    const auto run = preview(args);
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find(bad.said), std::string::npos) << "\"" << bad.said << "\" not in:\n" << run.errors;
    // Said before playing: no frame was shown.
    EXPECT_EQ(run.errors.find("frames of"), std::string::npos) << run.errors;
    // Compared as a plain bool, so that a failure does not print the binary contents of the
    // picture and the plugin.
    EXPECT_TRUE(snapshot() == before);
}

// The links end in .png, so they satisfy the rule on names and only the file they lead to can give
// them away. The last name is 304 bytes, over the 255 that common Linux file systems allow.
INSTANTIATE_TEST_SUITE_P(Cases, PreviewRefusesScreenshot,
    ::testing::Values(RefusedScreenshot{"TheInput", {"@still.png", "--screenshot", "@still.png"}, "is the input"},
        RefusedScreenshot{"TheInputByAnotherSpelling", {"@still.png", "--screenshot", "@./still.png"}, "is the input"},
        RefusedScreenshot{
            "TheInputThroughALink", {"@still.png", "--window-screenshot", "@still-link.png"}, "is the input"},
        RefusedScreenshot{
            "ThePreset", {"@still.png", "--preset", "@look.json", "--screenshot", "@look-link.png"}, "is the preset"},
        RefusedScreenshot{
            "ThePlugin", {"@still.png", "--plugin", "@plugin.so", "--screenshot", "@plugin-link.png"}, "is the plugin"},
        RefusedScreenshot{"AJpegName", {"@still.png", "--screenshot", "@shot.jpg"}, "ends in .png"},
        RefusedScreenshot{"AMissingFolder", {"@still.png", "--screenshot", "@missing/shot.png"}, "does not exist"},
        RefusedScreenshot{
            "ANameTooLong", {"@still.png", "--screenshot", "@" + std::string(300, 's') + ".png"}, "bytes long"}),
    [](const ::testing::TestParamInfo<RefusedScreenshot>& testCase) { return std::string(testCase.param.name); });

TEST(PreviewWindow, AScreenshotThatDoesNotFitTheDiskKeepsTheEarlierFile)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    qprender::test::SmallDisk disk(256 * 1024);
    // Without the small disk there is nothing to test, so the case is skipped and not failed.
    if (!disk.available())
        GTEST_SKIP() << disk.whyNot();
    qprender::test::writeFile(disk / "shot.png", "earlier");
    // The disk is filled only after the earlier picture is on it; in the other order that file
    // could not be written.
    disk.fill(0);
    const auto run = preview({clip, "--frames", "2", "--screenshot", disk / "shot.png"});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
    EXPECT_EQ(qprender::test::readFile(disk / "shot.png"), "earlier");
    // The exact listing also shows that no partly written file stays beside the earlier one.
    EXPECT_EQ(qprender::test::folderEntries(disk.path()), (std::vector<std::string>{"filler", "shot.png"}));
}

TEST(PreviewWindow, AScriptedRunOfAShortClipWithoutLoopSaysSoForAScript)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // The clip has 8 frames and 20 are asked for, so without looping the count cannot be reached.
    const auto run = preview({clip, "--no-loop", "--frames", "20", "--screenshot", folder / "shot.png"});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("the clip ends after 8 frames, before the 20 of --frames"), std::string::npos)
        << run.errors;
    // The message for a script must not mention Restart, which is of use only to someone at the
    // window.
    EXPECT_EQ(run.errors.find("Restart"), std::string::npos) << run.errors;
    EXPECT_FALSE(qprender::test::pathExists(folder / "shot.png"));
}

}  // namespace
