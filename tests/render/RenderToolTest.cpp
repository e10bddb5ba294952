// The real qp-render binary on a tiny clip made by ffmpeg (64 x 48, 5 frames), with the real
// plugin: what it writes, and that a refused or failed run writes nothing.
#include "FfmpegPipe.h"
#include "MediaProbe.h"
#include "Subprocess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace qprender {
namespace {

using test::folderEntries;
using test::readFile;
using test::TempFolder;

// Five frames at the 10 fps of the sources below make a clip of 0.5 s, so the last frame starts at
// 0.4 s. The source strings spell out 64x48 and the rate by hand, so a change here has to be made
// there too.
constexpr uint32_t kWidth = 64, kHeight = 48, kFrames = 5;

// The tool's exit status and what it said on standard error.
test::ProgramRun runToolForMessages(const std::vector<std::string>& args)
{
    // The tool's own path has to come first, because the list becomes the program to run followed
    // by its arguments. No shell joins them, so names with spaces or quotes need no escaping.
    std::vector<std::string> argv = {QP_RENDER_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::runProgram(argv);
}

// Gives the exit status alone; runToolForMessages serves the tests that also read what was said.
// It waits for the tool to end, so callers can inspect the output folder at once.
int runTool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {QP_RENDER_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto tool = Subprocess::start(argv, Subprocess::Stream::Closed, Subprocess::Stream::Closed, &error);
    // An ASSERT cannot be used in a function that returns a value, so a failed start is recorded
    // here and then shows up as -1. No test expects -1, so the caller's own check fails as well.
    EXPECT_TRUE(tool) << error;
    return tool ? tool->wait() : -1;
}

// The source never ends by itself, so users of it limit it with -frames:v. Several tests compare
// neighbouring frames and rely on the pattern changing from one to the next.
constexpr const char* kTestPattern = "testsrc=size=64x48:rate=10";
// Fully transparent: under "Scope" "Person" the picture is then only the paper and its shapes.
constexpr const char* kTransparent = "color=c=black@0:size=64x48:rate=10,format=rgba";

// A lossless clip of one of ffmpeg's sources, in a folder whose name a shell would mangle.
std::string makeClip(const TempFolder& folder, const char* source = kTestPattern)
{
    // Tests that list the whole temporary folder expect this exact name among the entries, so
    // changing it means changing those lists. Had a shell run the name, a file called "pwned"
    // could turn up there.
    const std::string clipFolder = folder / "in put;$(touch pwned) 'x'";
    ::mkdir(clipFolder.c_str(), 0755);
    // FFV1 in Matroska stores the bgra frames without loss, alpha included, which lets a test
    // compare rendered pixels with the clip's own and keeps kTransparent transparent.
    const std::string clip = clipFolder + "/clip.mkv";
    std::string error;
    auto ffmpeg
        = Subprocess::start({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source, "-frames:v",
                                std::to_string(kFrames), "-c:v", "ffv1", "-pix_fmt", "bgra", "file:" + clip},
            Subprocess::Stream::Closed, Subprocess::Stream::Closed, &error);
    EXPECT_TRUE(ffmpeg) << error;
    // When ffmpeg did not start there is nothing to wait for; -1 then fails this check too instead
    // of calling through a null handle.
    EXPECT_EQ(ffmpeg ? ffmpeg->wait() : -1, 0);
    return clip;
}

// Runs ffmpeg with the options common to the tests' material and tells whether it ended with
// status 0. No -y is given and -nostdin rules out a question, so ffmpeg refuses to write over an
// existing video file: each call needs a fresh name.
bool runFfmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto ffmpeg = Subprocess::start(argv, Subprocess::Stream::Closed, Subprocess::Stream::Closed, &error);
    EXPECT_TRUE(ffmpeg) << error;
    // The left side guards the right: wait is called only on a process that started.
    return ffmpeg && ffmpeg->wait() == 0;
}

// Six frames of the test pattern shown at 0, 0.1, 2.0, 2.1, 4.0 and 4.1 s in a 10 fps AVI (which
// states 10 fps on average, as phone footage with dropped frames does): 4.2 s long, not 0.6.
constexpr double kUnevenTimes[] = {0.0, 0.1, 2.0, 2.1, 4.0, 4.1};
// The setpts expression adds 18 ticks of a tenth of a second from frame 2 on and 18 more from
// frame 4 on: N = 1 gives 1, N = 2 gives 20, N = 4 gives 4 + 36 = 40, so 0.1, 2.0 and 4.0 s.
// Without -fps_mode passthrough, ffmpeg could repeat frames to fill the gaps. The result must
// agree with kUnevenTimes.
std::string makeUnevenClip(const TempFolder& folder)
{
    const std::string clip = folder / "uneven.avi";
    EXPECT_TRUE(runFfmpeg(
        {"-f", "lavfi", "-i", kTestPattern, "-frames:v", "6", "-vf", "setpts='(N+18*gte(N,2)+18*gte(N,4))/10/TB'",
            "-fps_mode", "passthrough", "-c:v", "ffv1", "-pix_fmt", "bgra", "file:" + clip}));
    return clip;
}

// The names a rendered sequence is expected to have. Counting starts at 0 whatever the input's own
// numbers or the --start time, so even a single late frame is 0000.png.
std::vector<std::string> frameNames(uint32_t count)
{
    std::vector<std::string> names;
    char name[32];
    for (uint32_t i = 0; i < count; ++i) {
        // Four digits is a minimum width: 7 becomes 0007.png, and 12345 would keep its five
        // digits. The longest 32-bit number plus ".png" still fits the buffer.
        std::snprintf(name, sizeof name, "%04u.png", i);
        names.push_back(name);
    }
    return names;
}

// The defaults double as the answer for a file that is no PNG: no size and no colour type match
// what a test expects, so the comparison fails.
struct PngHeader {
    uint32_t width = 0, height = 0;
    int colourType = -1;  // 6: RGBA
};

// Reads the fixed start of a PNG without decoding it: 8 signature bytes, a 4-byte length, the type
// "IHDR" at 12, then width at 16, height at 20, bit depth at 24 and colour type at 25. That is why
// 26 bytes are the least it accepts.
PngHeader readPngHeader(const std::string& path)
{
    const std::string bytes = readFile(path);
    PngHeader header;
    // The size test must stay first: compare throws when its position lies beyond the end of the
    // string, and the reads below index up to byte 25.
    if (bytes.size() < 26 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return header;
    // PNG stores its numbers with the highest byte first. Going through uint8_t matters where char
    // is signed: a byte of 200 would otherwise become -56 and set all the upper bits of the
    // result.
    const auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
            | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    header.width = be32(16);
    header.height = be32(20);
    header.colourType = uint8_t(bytes[25]);
    return header;
}

// Decodes a whole input at the test size. The rate of 10 is meant for a numbered sequence, whose
// image files carry no timing of their own.
std::vector<RgbaImage> decodeAll(const std::string& path, InputKind kind)
{
    DecodeRequest request;
    request.source.path = path;
    request.source.kind = kind;
    request.source.sequenceRate = frameRateFromNumber(10);
    request.width = kWidth;
    request.height = kHeight;
    std::string error;
    auto decoder = FrameDecoder::open(request, &error);
    EXPECT_TRUE(decoder) << error;
    std::vector<RgbaImage> frames;
    RgbaImage frame;
    // The same frame is handed to next each time, so push_back has to keep a copy. An end and a
    // failure both leave the loop, as only Frame continues it.
    while (decoder && decoder->next(frame) == FrameDecoder::Result::Frame)
        frames.push_back(frame);
    // finish is what separates a proper end from a decoder that broke off, so a short list of
    // frames does not go unnoticed.
    EXPECT_TRUE(decoder && decoder->finish(&error)) << error;
    return frames;
}

// Checks the sequence three ways: the list of names, each file's header, and the pixels against
// the clip decoded by the same helper.
TEST(RenderTool, RendersAClipToAPngSequenceOfTheInputsSize)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // Mix 0 hands the input back through the whole host round trip (upload, premultiplied alpha,
    // orientation, read-back, PNG); inertia 0 keeps the picture in place.
    ASSERT_EQ(runTool({clip, folder / "out/", "--set", "Mix=0", "--set", "Inertia=0"}), 0);

    // The list must match exactly, so an extra file in the output folder fails the test as much as
    // an absent one.
    EXPECT_EQ(folderEntries(folder / "out"), frameNames(kFrames));
    for (const std::string& name : frameNames(kFrames)) {
        const PngHeader header = readPngHeader(folder / "out/" + name);
        EXPECT_EQ(header.width, kWidth) << name;
        EXPECT_EQ(header.height, kHeight) << name;
        EXPECT_EQ(header.colourType, 6) << name << " is not RGBA";
    }
    // No temporary left beside the output, and the clip's odd folder name was not run as a command.
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"in put;$(touch pwned) 'x'", "out"}));

    const std::vector<RgbaImage> input = decodeAll(clip, InputKind::Video);
    const std::vector<RgbaImage> output = decodeAll(folder / "out/%04d.png", InputKind::Sequence);
    // These stop the test on a wrong count, since the loop below indexes both lists up to kFrames.
    ASSERT_EQ(input.size(), kFrames);
    ASSERT_EQ(output.size(), kFrames);
    for (size_t f = 0; f < kFrames; ++f) {
        int worst = 0;
        // Takes the largest difference over all channels, alpha included. Both sides were decoded
        // at 64 x 48, so one index fits both. A difference of 2 levels out of 255 passes and 3
        // fails.
        for (size_t i = 0; i < input[f].pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(input[f].pixels[i]) - int(output[f].pixels[i])));
        EXPECT_LE(worst, 2) << "frame " << f;
    }
}

TEST(RenderTool, AFramesPictureDependsOnItsHostTimeOnly)
{
    // Frame 4 of a run equals the single frame of a run that starts 0.4 s in: both are at host
    // time 0.4, and (through FX_DEMO_CLOCK) so is the plugin clock that moves the paper shapes.
    // Rendering takes wall time, so a plugin clock left on the wall clock would differ.
    TempFolder folder;
    const std::string clip = makeClip(folder, kTransparent);
    const std::vector<std::string> look
        = {"--set", "Scope=Person", "--set", "Background=1", "--set", "Shapes=1", "--set", "Rate=6"};
    // The trailing slash names a folder for a sequence of frames. Both runs get the same look
    // appended, so they differ only in where they start and how many frames they make.
    std::vector<std::string> whole = {clip, folder / "whole/"};
    std::vector<std::string> single = {clip, folder / "single/", "--start", "0.4", "--frames", "1"};
    whole.insert(whole.end(), look.begin(), look.end());
    single.insert(single.end(), look.begin(), look.end());
    ASSERT_EQ(runTool(whole), 0);
    ASSERT_EQ(runTool(single), 0);
    // Frame 4 at 10 fps is at 4 / 10 = 0.4 s, and the second run numbers that same moment 0000.
    // Comparing inside EXPECT_TRUE keeps a failure from printing two binary files.
    EXPECT_TRUE(readFile(folder / "whole/0004.png") == readFile(folder / "single/0000.png"));
    // At 6 layouts a second the shapes move between 0.3 s and 0.4 s; without that the
    // comparison above would prove nothing.
    EXPECT_FALSE(readFile(folder / "whole/0003.png") == readFile(folder / "whole/0004.png"));
}

TEST(RenderTool, APresetRendersAsItsValuesGivenWithSet)
{
    TempFolder folder;
    const std::string clip = makeClip(folder, kTransparent);
    // The same four values as the --set run below; keep the two in step, because the test demands
    // byte-equal pictures from them.
    test::writeFile(folder / "look.json",
        R"({"plugin": "QP11", "parameters": {"Scope": "Person", "Background": 1, "Shapes": 1, "Rate": 6}})");
    ASSERT_EQ(runTool({clip, folder / "preset/", "--frames", "2", "--preset", folder / "look.json"}), 0);
    ASSERT_EQ(runTool({clip, folder / "set/", "--frames", "2", "--set", "Scope=Person", "--set", "Background=1",
                  "--set", "Shapes=1", "--set", "Rate=6"}),
        0);
    // A run without any look is the counterpart for both directions: the preset has to change the
    // picture from this one, and the overriding run has to bring it back.
    ASSERT_EQ(runTool({clip, folder / "plain/", "--frames", "2"}), 0);
    EXPECT_TRUE(readFile(folder / "preset/0001.png") == readFile(folder / "set/0001.png"));
    // Without this difference the equality above would also hold if both the preset and the --set
    // options were ignored.
    EXPECT_FALSE(readFile(folder / "preset/0001.png") == readFile(folder / "plain/0001.png"));
    // --set comes after the preset and wins.
    ASSERT_EQ(runTool({clip, folder / "over/", "--frames", "2", "--preset", folder / "look.json", "--set",
                  "Scope=Full Frame", "--set", "Background=0", "--set", "Shapes=0", "--set", "Rate=1"}),
        0);
    // Holds only as long as the four overriding values equal the plugin's defaults. A changed
    // default must be carried over to the list above.
    EXPECT_TRUE(readFile(folder / "over/0001.png") == readFile(folder / "plain/0001.png"));
}

TEST(RenderTool, ABadPresetIsRefusedWithEachProblemNamed)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // Three kinds of mistake in one preset: a name that does not exist, a number above the limit
    // of 2, and a boolean where a label belongs. All three must be reported by a single run.
    test::writeFile(folder / "bad.json", R"({"parameters": {"Sparkle": 1, "Inertia": 2.5, "Scope": true}})");
    const test::ProgramRun run
        = test::runProgram({QP_RENDER_TOOL, clip, folder / "out/", "--preset", folder / "bad.json"});
    // In these tests status 2 stands for a request that is refused and status 1 for an input that
    // cannot be read or a render that fails. A change of either number touches many tests here.
    EXPECT_EQ(run.status, 2) << run.errors;
    for (const char* said : {"unknown parameter \"Sparkle\"", "\"Inertia\" takes a number from 0 to 2",
             "\"Scope\" takes one of its labels as a text, not true/false", "nothing was rendered"})
        EXPECT_NE(run.errors.find(said), std::string::npos) << said << " not in:\n" << run.errors;
    EXPECT_FALSE(test::pathExists(folder / "out"));
}

TEST(RenderTool, InvalidSettingsExitNonZeroAndCreateNothing)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // The whole folder is compared with this list afterwards, so a forgotten temporary file is
    // noticed as well as an output folder.
    const std::vector<std::string> before = folderEntries(folder.path());
    // Each entry is put after a valid input and output, so the option it holds is the only reason
    // to refuse. Its last word labels the case in a failure.
    const std::vector<std::vector<std::string>> refused = {
        {"--set", "Scoop=Person"},  // unknown name
        {"--set", "Scope=Persn"},  // unknown label
        {"--set", "Render Scale=40%"},  // unknown label, display name
        {"--set", "Inertia=2.5"},  // out of range
        {"--set", "Motion_Decay=lots"},  // not a number
        {"--set", "Scope"},  // no value
        {"--size", "64by48"},  // malformed option
    };
    for (const std::vector<std::string>& bad : refused) {
        std::vector<std::string> args = {clip, folder / "out/"};
        args.insert(args.end(), bad.begin(), bad.end());
        // EXPECT rather than ASSERT, so one wrongly accepted setting does not hide the results of
        // the others.
        EXPECT_EQ(runTool(args), 2) << bad.back();
        EXPECT_EQ(folderEntries(folder.path()), before) << bad.back();
    }
}

TEST(RenderTool, AFailingPluginLeavesNoOutputAndKeepsTheEarlierOne)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    ::mkdir((folder / "out").c_str(), 0755);
    // Text that no render could produce, in the very place of the first frame: finding it intact
    // later proves that the file was neither replaced nor rewritten.
    test::writeFile(folder / "out/0000.png", "earlier");
    // The test build of the plugin fails to make its 480 x 360 analysis targets (the field size
    // of a 64 x 48 picture), which fails every process call.
    ::setenv("QP_FAULTS", "fbo-create:480x360", 1);
    // The variable reaches the tool through the inherited environment. runTool returns only after
    // the tool has ended, so it can be cleared right after, before a later test starts a process
    // that would see it.
    const int status = runTool({clip, folder / "out/", "--plugin", QP_RENDER_FAULT_PLUGIN});
    ::unsetenv("QP_FAULTS");
    EXPECT_EQ(status, 1);
    // Covers the surroundings of the output folder, where unfinished work might have been left;
    // the next check covers its contents.
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"in put;$(touch pwned) 'x'", "out"}));
    EXPECT_EQ(folderEntries(folder / "out"), std::vector<std::string>{"0000.png"});
    EXPECT_EQ(readFile(folder / "out/0000.png"), "earlier");
}

TEST(RenderTool, WritesAnMp4AndAStill)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    ASSERT_EQ(runTool({clip, folder / "clip.mp4"}), 0);
    MediaInfo video;
    std::string error;
    // Reads the finished file back, so the size, count and rate are those of the video itself and
    // not of a message.
    ASSERT_TRUE(probeMedia(folder / "clip.mp4", frameRateFromNumber(10), &video, &error)) << error;
    EXPECT_EQ(video.width, kWidth);
    EXPECT_EQ(video.height, kHeight);
    EXPECT_EQ(video.frameCount, kFrames);
    EXPECT_DOUBLE_EQ(video.rate.value, 10.0);

    // A single .png takes exactly one frame.
    EXPECT_EQ(runTool({clip, folder / "still.png"}), 2);
    ASSERT_EQ(runTool({clip, folder / "still.png", "--frames", "1", "--start", "0.2"}), 0);
    const PngHeader still = readPngHeader(folder / "still.png");
    EXPECT_EQ(still.width, kWidth);
    EXPECT_EQ(still.height, kHeight);
    // Also shows that the refused still and the two finished outputs left no temporary files.
    EXPECT_EQ(
        folderEntries(folder.path()), (std::vector<std::string>{"clip.mp4", "in put;$(touch pwned) 'x'", "still.png"}));
}

// Follows the six frames of makeUnevenClip through a whole run, a limited run, a late start, a
// start past the end and a video.
TEST(RenderTool, AnUnevenlySpacedClipGivesEachOfItsFramesOnceAtItsOwnTime)
{
    TempFolder folder;
    const std::string clip = makeUnevenClip(folder);
    const std::vector<std::string> passThrough = {"--set", "Mix=0", "--set", "Inertia=0"};
    // Takes the arguments by value, so the shared options can be appended without touching the
    // caller's list.
    const auto render = [&](std::vector<std::string> args) {
        args.insert(args.end(), passThrough.begin(), passThrough.end());
        return runTool(args);
    };
    ASSERT_EQ(render({clip, folder / "whole/"}), 0);
    // Six files, one for each frame of the clip. Filling its 4.2 s at 10 fps would give 42.
    EXPECT_EQ(folderEntries(folder / "whole"), frameNames(6));

    ASSERT_EQ(render({clip, folder / "three/", "--frames", "3"}), 0);
    EXPECT_EQ(folderEntries(folder / "three"), frameNames(3));
    // --frames counts the clip's own frames, so the third one is the frame at 2.0 s and not a
    // repeat of the one at 0.1 s.
    EXPECT_TRUE(readFile(folder / "three/0002.png") == readFile(folder / "whole/0002.png"));

    // 3 s in, the frame shown since 2.1 s is on screen.
    ASSERT_EQ(render({clip, folder / "late/", "--start", "3", "--frames", "1"}), 0);
    EXPECT_EQ(folderEntries(folder / "late"), frameNames(1));
    EXPECT_TRUE(readFile(folder / "late/0000.png") == readFile(folder / "whole/0003.png"));
    // Frames 2 and 3 must differ, or the late start could have picked the wrong one of them and
    // still passed.
    EXPECT_FALSE(readFile(folder / "whole/0002.png") == readFile(folder / "whole/0003.png"));
    // The last frame starts at 4.1 s and lasts 0.1 s. The end itself, 4.2 s, no longer belongs to
    // the clip, so a start there is refused.
    EXPECT_EQ(runTool({clip, folder / "past/", "--start", "4.2"}), 2);

    // A video cannot carry the gaps; its six frames are spread over the clip's length.
    ASSERT_EQ(render({clip, folder / "whole.mp4"}), 0);
    MediaInfo video;
    std::string error;
    ASSERT_TRUE(probeMedia(folder / "whole.mp4", frameRateFromNumber(10), &video, &error)) << error;
    // Six frames over 4.2 s come to 0.7 s each, about 1.43 frames a second; both the count and the
    // total length are kept.
    EXPECT_EQ(video.frameCount, 6u);
    EXPECT_NEAR(video.timeline.endTime, 4.2, 0.05);
}

TEST(RenderTool, StartsOnTheFrameAskedForInAClipWhoseFramesCarryOnlyDecodingTimes)
{
    // MPEG-4 with B-frames in AVI: a seek to 1.5 s would hand over frame 14, not 15.
    TempFolder folder;
    // The 24 frames last 2.4 s. At 10 fps the start at 1.5 s falls on frame 15, inside the second
    // group of 12, so the decoder has to begin at an earlier key frame and drop frames to reach
    // it.
    const std::string clip = folder / "bframes.avi";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kTestPattern, "-frames:v", "24", "-c:v", "mpeg4", "-bf", "2", "-g",
        "12", "-q:v", "2", "file:" + clip}));
    const std::vector<std::string> passThrough = {"--set", "Mix=0", "--set", "Inertia=0"};
    // Sixteen frames from the beginning end with frame 15; this run never jumps ahead and so
    // serves as the reference for the late start.
    std::vector<std::string> whole = {clip, folder / "whole/", "--frames", "16"};
    std::vector<std::string> late = {clip, folder / "late/", "--start", "1.5", "--frames", "1"};
    whole.insert(whole.end(), passThrough.begin(), passThrough.end());
    late.insert(late.end(), passThrough.begin(), passThrough.end());
    ASSERT_EQ(runTool(whole), 0);
    ASSERT_EQ(runTool(late), 0);
    EXPECT_TRUE(readFile(folder / "late/0000.png") == readFile(folder / "whole/0015.png"));
    // Shows that the neighbouring frame looks different, so being one frame off could not pass the
    // comparison above.
    EXPECT_FALSE(readFile(folder / "whole/0014.png") == readFile(folder / "whole/0015.png"));
}

TEST(RenderTool, AnUnevenlySpacedClipIsProbedByItsTimestamps)
{
    TempFolder folder;
    MediaInfo clip;
    std::string error;
    // The rate passed in is 30 while the clip runs at 10, so times worked out from it could not
    // pass: frame 1 would be at about 0.033 s instead of 0.1 s.
    ASSERT_TRUE(probeMedia(makeUnevenClip(folder), frameRateFromNumber(30), &clip, &error)) << error;
    // Must stop the test on a mismatch, because the loop indexes frameTimes by the length of
    // kUnevenTimes.
    ASSERT_EQ(clip.timeline.frameTimes.size(), std::size(kUnevenTimes));
    for (size_t i = 0; i < std::size(kUnevenTimes); ++i)
        EXPECT_NEAR(clip.timeline.frameTimes[i], kUnevenTimes[i], 1e-6) << i;
    // The end is the last frame's time plus its own duration: 4.1 + 0.1 s.
    EXPECT_NEAR(clip.timeline.endTime, 4.2, 1e-6);
}

// Each case names the input and the output as the user would, from inside the test folder.
struct SameFileCase {
    // May be a single file or a numbered pattern such as frames/%04d.png, which stands for all the
    // frames it matches.
    const char* input;
    // A trailing slash means a folder that would receive frames named from 0000.png on.
    const char* output;
};

// GoogleTest finds this by the type of its argument when it prints a parameter. Without it the
// struct would be shown as raw bytes, which here are pointers and change from run to run.
void PrintTo(const SameFileCase& c, std::ostream* out)
{
    *out << test::plainText(std::string(c.input) + " " + c.output);
}

// The fixture keeps no state of its own; each case builds all its files and links in a new folder,
// so cases can run in any order.
class RenderToolRefusesToReplaceItsInput : public ::testing::TestWithParam<SameFileCase> { };

// The table reaches the same file by an equal name, by "." and "..", by a hard link, by a symbolic
// link to a file or a folder, and through a numbered pattern. Comparing path texts alone would
// miss most of these.
TEST_P(RenderToolRefusesToReplaceItsInput, BeforeReadingOrWritingAnything)
{
    TempFolder folder;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kTestPattern, "-frames:v", "3", "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "file:" + folder / "clip.mp4"}));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kTestPattern, "-frames:v", "1", "file:" + folder / "still.png"}));
    ::mkdir((folder / "frames").c_str(), 0755);
    // ffmpeg numbers these from 1, giving 0001 to 0003, while the tool writes from 0000 on: output
    // into this folder would collide with the input from its second frame.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kTestPattern, "-frames:v", "3", "file:" + folder / "frames/%04d.png"}));
    ::link((folder / "clip.mp4").c_str(), (folder / "hard.mp4").c_str());
    ::symlink("clip.mp4", (folder / "soft.mp4").c_str());
    ::symlink("frames", (folder / "frames-link").c_str());
    // Records names as well as contents: names reveal added or removed files, contents reveal an
    // input that was rewritten under the same name. The hard and soft links need no reading, since
    // they lead to clip.mp4.
    const auto snapshot = [&] {
        std::vector<std::string> files = folderEntries(folder.path());
        for (const char* name : {"clip.mp4", "still.png", "frames/0001.png"})
            files.push_back(readFile(folder / name));
        for (const std::string& frame : folderEntries(folder / "frames"))
            files.push_back(frame);
        return files;
    };
    const std::vector<std::string> before = snapshot();

    const test::ProgramRun run = runToolForMessages({folder / GetParam().input, folder / GetParam().output});
    EXPECT_EQ(run.status, 2);
    // Status 2 alone could come from another refusal, such as a single .png asked to hold three
    // frames, so the message has to speak of the input.
    EXPECT_NE(run.errors.find("input"), std::string::npos) << run.errors;
    EXPECT_TRUE(snapshot() == before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, RenderToolRefusesToReplaceItsInput,
    ::testing::Values(
        SameFileCase{"clip.mp4", "clip.mp4"},
        SameFileCase{"clip.mp4", "./clip.mp4"},
        SameFileCase{"clip.mp4", "frames/../clip.mp4"},
        SameFileCase{"hard.mp4", "clip.mp4"},
        SameFileCase{"clip.mp4", "soft.mp4"},
        SameFileCase{"still.png", "still.png"},
        SameFileCase{"frames/0001.png", "frames/"},
        SameFileCase{"frames/%04d.png", "frames/"},
        SameFileCase{"frames/%04d.png", "frames-link/%04d.png"},
        SameFileCase{"frames/%04d.png", "frames/0001.png"}),
    [](const auto& c) { return test::caseName(c.index, std::string(c.param.input) + " " + c.param.output); });
// clang-format on

TEST(RenderTool, NumberedInputsStartAnywhereAndGapsAreRefused)
{
    TempFolder folder;
    ::mkdir((folder / "take").c_str(), 0755);
    // Writes shot_0117.png to shot_0119.png. The tool has to find the first number by itself, as
    // the command below does not give it.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kTestPattern, "-frames:v", "3", "-start_number", "117",
        "file:" + folder / "take/shot_%04d.png"}));
    ASSERT_EQ(runTool({folder / "take/shot_%04d.png", folder / "out/", "--set", "Mix=0"}), 0);
    // The output counts from 0000 and does not take over 117 from the input.
    EXPECT_EQ(folderEntries(folder / "out"), frameNames(3));

    ::unlink((folder / "take/shot_0118.png").c_str());
    // With 0118 removed, 0117 and 0119 remain. A run that simply stopped at the gap would yield
    // one frame and look successful.
    const test::ProgramRun gap = runToolForMessages({folder / "take/shot_%04d.png", folder / "gap/"});
    EXPECT_EQ(gap.status, 1);
    // The message must give the file name filled in with its number, not just the pattern.
    EXPECT_NE(gap.errors.find("shot_0118.png is missing"), std::string::npos) << gap.errors;
    EXPECT_FALSE(test::pathExists(folder / "gap"));
}

TEST(RenderTool, PercentSignsInFolderNamesArePlainCharacters)
{
    TempFolder folder;
    // Holds both a lone percent sign and a complete %d; only the last part of the path, %04d.png,
    // may be taken as a frame number.
    const std::string odd = folder / "100% %d done";
    ::mkdir(odd.c_str(), 0755);
    // The frames are first made in the plain folder and then moved, because ffmpeg would itself
    // expand the %d in the odd folder's name.
    ASSERT_TRUE(runFfmpeg(
        {"-f", "lavfi", "-i", kTestPattern, "-frames:v", "2", "-start_number", "0", "file:" + folder / "%04d.png"}));
    for (const char* name : {"0000.png", "0001.png"})
        ASSERT_EQ(::rename((folder / name).c_str(), (odd + "/" + name).c_str()), 0);
    // The output folder has a percent sign as well, so names are checked on the writing side too.
    ASSERT_EQ(runTool({odd + "/%04d.png", odd + "/out 50%/", "--set", "Mix=0"}), 0);
    EXPECT_EQ(folderEntries(odd + "/out 50%"), frameNames(2));
}

TEST(RenderTool, ARateThatGivesTheClipNoFrameIsRefusedBeforeRendering)
{
    // Half a second at one frame in ten seconds rounds to no frame at all.
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // The clip's 0.5 s times 0.1 frames a second is 0.05 of a frame.
    const test::ProgramRun run = runToolForMessages({clip, folder / "out.mp4", "--fps", "0.1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("make no frame"), std::string::npos) << run.errors;
    EXPECT_FALSE(test::pathExists(folder / "out.mp4"));
}

TEST(RenderTool, MisleadingInputsAreNamedForWhatTheyAre)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // The input is the folder that holds the clip, not the clip: the message has to say so rather
    // than pass on a decoder's complaint.
    const test::ProgramRun folderInput = runToolForMessages({folder / "in put;$(touch pwned) 'x'", folder / "out/"});
    EXPECT_EQ(folderInput.status, 1);
    EXPECT_NE(folderInput.errors.find("is a folder"), std::string::npos) << folderInput.errors;

    // A name with '%' that is no frame number is an ordinary clip.
    const std::string percent = folder / "50%off.mkv";
    ASSERT_EQ(::rename(clip.c_str(), percent.c_str()), 0);
    EXPECT_EQ(runTool({percent, folder / "out.mp4", "--frames", "2"}), 0);
}

TEST(RenderTool, AnOutputFolderThatCannotBeWrittenIsReportedBeforeThePluginLoads)
{
    // Root may write into a folder of mode 0555, so the refusal this test waits for would not
    // come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not stop root";
    TempFolder folder;
    const std::string clip = makeClip(folder);
    ::mkdir((folder / "locked").c_str(), 0555);
    // The plugin named here does not exist. Had the tool tried to load it first, its message would
    // be about the plugin, so the two text checks below establish the order of the steps.
    const test::ProgramRun run
        = runToolForMessages({clip, folder / "locked/out.mp4", "--plugin", folder / "absent.so"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("cannot be written to"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("plugin"), std::string::npos) << run.errors;
}

TEST(RenderTool, ALeftoverOfAKilledRenderIsRemovedAndSaidSo)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // A process id beyond any the system hands out: that render has ended.
    const std::string leftover = ".out.mp4.partial-999999999-Ab12Cd";
    test::writeFile(folder / leftover, "half a video");
    const test::ProgramRun run = runToolForMessages({clip, folder / "out.mp4", "--frames", "1"});
    EXPECT_EQ(run.status, 0) << run.errors;
    // The slash binds tighter than the plus, so this is "removed " followed by the full path of
    // the leftover.
    EXPECT_NE(run.errors.find("removed " + folder / leftover), std::string::npos) << run.errors;
    // The leftover is gone and the run's own temporary file is too; only the clip's folder and the
    // new video remain.
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"in put;$(touch pwned) 'x'", "out.mp4"}));
}

TEST(RenderTool, AnOutputThroughASymbolicLinkReplacesTheLinkedFolder)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    ::mkdir((folder / "real").c_str(), 0755);
    // A number that the two-frame run does not write. It must be gone afterwards, which tells a
    // replaced folder from one that had frames added to it.
    test::writeFile(folder / "real/0009.png", "earlier");
    ::symlink("real", (folder / "link").c_str());
    ASSERT_EQ(runTool({clip, folder / "link/", "--frames", "2"}), 0);
    EXPECT_EQ(folderEntries(folder / "real"), frameNames(2));
    struct stat status { };
    // lstat looks at the link itself; stat would follow it and report a folder, hiding whether the
    // link was turned into one.
    ASSERT_EQ(::lstat((folder / "link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(RenderTool, AnMp4ThatDoesNotFitTheDiskFailsAndKeepsTheEarlierFile)
{
    TempFolder folder;
    // Larger than the 64 x 48 clip, whose video would fit in the page left free.
    const std::string clip = folder / "clip.mkv";
    ASSERT_TRUE(runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-frames:v", "5", "-c:v", "ffv1", "file:" + clip}));
    // 256 KiB holds the earlier file and the filler that uses up the rest. Where such a disk
    // cannot be set up, the test is skipped with the reason.
    test::SmallDisk disk(256 * 1024);
    if (!disk.available())
        GTEST_SKIP() << disk.whyNot();
    test::writeFile(disk / "out.mp4", "earlier");
    // With a page free ffmpeg fails only when it finishes the file (the "trailer"), and then
    // exits with status 0; with none it fails at the first frame.
    for (const size_t bytesLeft : {4096, 0}) {
        // The second round starts from the state the first one left. That works because a failed
        // run must leave just the filler and the earlier file, which the last check of each round
        // confirms.
        disk.fill(bytesLeft);
        const test::ProgramRun run = runToolForMessages({clip, disk / "out.mp4"});
        EXPECT_EQ(run.status, 1) << bytesLeft << run.errors;
        EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
        // The tool must not report success on the strength of ffmpeg's exit status, which is 0 in
        // the first of the two rounds.
        EXPECT_EQ(run.errors.find("wrote"), std::string::npos) << run.errors;
        EXPECT_EQ(readFile(disk / "out.mp4"), "earlier");
        EXPECT_EQ(folderEntries(disk.path()), (std::vector<std::string>{"filler", "out.mp4"}));
    }
}

TEST(RenderTool, ADamagedFrameOfASequenceIsNamedAndNothingIsWritten)
{
    TempFolder folder;
    ::mkdir((folder / "take").c_str(), 0755);
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kTestPattern, "-frames:v", "5", "-start_number", "0",
        "file:" + folder / "take/%04d.png"}));
    // Cut short, as a copy that ran out of space leaves a file.
    ASSERT_EQ(::truncate((folder / "take/0002.png").c_str(), 100), 0);
    // Frames 0 and 1 are intact, so the damage is met only when the third is read; even so, no
    // output folder with the first two may appear.
    const test::ProgramRun run = runToolForMessages({folder / "take/%04d.png", folder / "out/"});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("0002.png"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("cut short"), std::string::npos) << run.errors;
    EXPECT_FALSE(test::pathExists(folder / "out"));
}

TEST(RenderTool, AnOddSizedMp4IsSaidToBePaddedToEvenSides)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // Each odd side grows by one, 63 to 64 and 47 to 48, since H.264 with halved colour planes
    // needs even sides.
    const test::ProgramRun run = runToolForMessages({clip, folder / "odd.mp4", "--size", "63x47", "--frames", "2"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("written as 64x48"), std::string::npos) << run.errors;
    // The size in the closing message has to be that of the file, not the one asked for. The text
    // ends inside the parenthesis, so what follows it is free to change.
    EXPECT_NE(run.errors.find("wrote 2 frames (64x48"), std::string::npos) << run.errors;
    MediaInfo video;
    std::string error;
    // Measures the video itself, so that the two messages cannot agree with each other and both be
    // wrong.
    ASSERT_TRUE(probeMedia(folder / "odd.mp4", frameRateFromNumber(10), &video, &error)) << error;
    EXPECT_EQ(video.width, 64u);
    EXPECT_EQ(video.height, 48u);
}

TEST(RenderTool, AnOutputNameTooLongForTheFileSystemIsRefusedBeforeRendering)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // The name is 300 + 4 = 304 bytes, above the usual limit of 255 for one file name. The plugin
    // path leads nowhere, which again shows that the name is checked before the plugin is loaded.
    const test::ProgramRun run
        = runToolForMessages({clip, folder / (std::string(300, 'n') + ".mp4"), "--plugin", folder / "absent.so"});
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find("bytes long"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("plugin"), std::string::npos) << run.errors;
}

// The tool started with PATH changed, so that its "ffmpeg" is the given stand-in.
pid_t startToolWithPath(const std::vector<std::string>& args, const std::string& path)
{
    std::vector<std::string> argv = {QP_RENDER_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    // These point into the strings of argv, so argv must be complete first and stay unchanged
    // until the process is started: adding to it could move the strings. The null at the end marks
    // the end of the list.
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // The new PATH goes in and the inherited one is left out below. With two entries of that name,
    // which one counts would depend on the program reading them.
    std::vector<std::string> environment = {"PATH=" + path};
    for (char** variable = environ; *variable; ++variable)
        if (std::string_view(*variable).substr(0, 5) != "PATH=")
            environment.push_back(*variable);
    std::vector<char*> environmentPointers;
    for (std::string& variable : environment)
        environmentPointers.push_back(variable.data());
    environmentPointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output go to /dev/null; standard error is not redirected, so the tool's
    // messages appear in the test log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn takes the path as it stands and does not search PATH, so the changed PATH
    // affects only the programs that the tool starts.
    const int failed
        = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The caller owns the returned process and has to wait for it; -1 means that nothing was
    // started.
    return failed == 0 ? pid : -1;
}

TEST(RenderTool, AnInterruptWhileTheEncoderFinishesLeavesNoOutput)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // An ffmpeg that takes long to finish a video, as a long H.264 encode does, and says when it
    // has all the frames. It calls the real one by the caller's PATH.
    const char* callerPath = std::getenv("PATH");
    ::mkdir((folder / "bin").c_str(), 0755);
    // The script runs ffmpeg with the caller's PATH, since with its own it would call itself
    // again. The spaces around $* let ' mp4 ' match a whole argument: only such a call leaves the
    // mark and sleeps 30 s, and other calls return at once with ffmpeg's status.
    test::writeFile(folder / "bin/ffmpeg",
        "#!/bin/sh\nPATH='" + std::string(callerPath ? callerPath : "/usr/bin:/bin")
            + "' ffmpeg \"$@\"\nstatus=$?\n"
              "case \" $* \" in *' mp4 '*) touch '"
            + folder / "finishing" + "'; sleep 30;; esac\nexit $status\n");
    ::chmod((folder / "bin/ffmpeg").c_str(), 0755);
    const pid_t tool = startToolWithPath({clip, folder / "out.mp4"}, folder / "bin:" + (callerPath ? callerPath : ""));
    // Has to end the test on failure: kill with -1 would send the signal to every process the user
    // may signal.
    ASSERT_GT(tool, 0);
    // Waits up to 600 times 100 ms, one minute, for the mark. The signal then arrives while the
    // encoder is finishing and not while frames are still being rendered.
    for (int i = 0; i < 600 && !test::pathExists(folder / "finishing"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(test::pathExists(folder / "finishing"));
    ::kill(tool, SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    int status = 0;
    // A signal to the test process can interrupt waitpid with EINTR before the tool has ended, so
    // the call is repeated.
    while (::waitpid(tool, &status, 0) < 0 && errno == EINTR) { }
    // The tool must end by its own exit with 130 rather than be killed by the signal, which shows
    // that it got to clean up.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << "status " << status;
    // The encoder was stopped, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));
    // The script's folder and its mark were made by the test. Neither out.mp4 nor an unfinished
    // form of it may be there.
    EXPECT_EQ(
        folderEntries(folder.path()), (std::vector<std::string>{"bin", "finishing", "in put;$(touch pwned) 'x'"}));
}

TEST(RenderTool, ACopiedToolLoadsThePluginBesideItAndSaysWhenItFallsBack)
{
    TempFolder folder;
    ::mkdir((folder / "bin").c_str(), 0755);
    namespace fs = std::filesystem;
    fs::copy_file(QP_RENDER_TOOL, folder / "bin/qp-render");
    fs::copy_file(QP_RENDER_FAULT_PLUGIN, folder / "bin/QelPapertwine.so");
    const char* fromEnvironment = std::getenv("QP_PLUGIN");
    // Copied into a string because the pointer from getenv may no longer be valid after unsetenv.
    // With the variable set, the tool could take its plugin from there and not from beside itself.
    const std::string saved = fromEnvironment ? fromEnvironment : "";
    ::unsetenv("QP_PLUGIN");
    // The first line of --list-params is the path of the plugin in use. If the tool does not
    // start, the error text is returned instead and shows up in the failed comparison.
    const auto listedPlugin = [&] {
        std::string error;
        auto tool = Subprocess::start(
            {folder / "bin/qp-render", "--list-params"}, Subprocess::Stream::Closed, Subprocess::Stream::Piped, &error);
        const std::string listing = tool ? tool->readAll() : error;
        return listing.substr(0, listing.find('\n'));
    };
    EXPECT_EQ(listedPlugin(), folder / "bin/QelPapertwine.so");
    // Without one beside it, the build's own plugin, and the tool says so.
    fs::remove(folder / "bin/QelPapertwine.so");
    const test::ProgramRun run = test::runProgram({folder / "bin/qp-render", "--list-params"});
    EXPECT_NE(run.errors.find("using the plugin of the build"), std::string::npos) << run.errors;
    // Puts the variable back for later tests in this process. The checks above are EXPECTs, which
    // do not leave the test early and so do not skip this.
    if (fromEnvironment)
        ::setenv("QP_PLUGIN", saved.c_str(), 1);
}

TEST(RenderTool, MessagesSayTheRealCauseAndTheWayOut)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    // Wider than ffmpeg takes a picture, as a panorama is.
    ASSERT_TRUE(
        runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=16400x16", "-frames:v", "1", "file:" + folder / "wide.png"}));
    ::mkdir((folder / "look").c_str(), 0755);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    // The size suggested for the wide picture is half of each side, 16400 / 2 = 8200 and 16 / 2 =
    // 8, so following the advice keeps the shape.
    const Case cases[] = {
        {{clip, "/dev/null"}, 2, "/dev/null is not a regular file"},
        {{folder / "wide.png", folder / "wide-out.png"}, 2, "scale it with --size, such as --size 8200x8"},
        {{clip, folder / "out/", "--preset", folder / "look"}, 2, "is a folder"},
    };
    for (const Case& c : cases) {
        const test::ProgramRun run = runToolForMessages(c.args);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.said << " not in:\n" << run.errors;
    }
    EXPECT_FALSE(test::pathExists(folder / "wide-out.png"));
    EXPECT_FALSE(test::pathExists(folder / "out"));
}

TEST(RenderTool, NamesThatAreNoPlaceForTheFramesAreRefused)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    ::mkdir((folder / "o").c_str(), 0755);
    // Remembers the folder's inode, to be compared after the runs.
    struct stat before { };
    ::stat((folder / "o").c_str(), &before);
    ::symlink("loop-b.mkv", (folder / "loop-a.mkv").c_str());
    ::symlink("loop-a.mkv", (folder / "loop-b.mkv").c_str());
    ::symlink("loop.mp4", (folder / "loop.mp4").c_str());
    struct Case {
        std::string runIn;  // the current folder of the run
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    // A loop of links gives status 1 as an input but 2 as an output. The paths of the first two
    // cases mean something only in the folder the run starts in.
    const Case cases[] = {
        {folder / "o", {clip, "../o/"}, 2, "is the current folder"},
        {folder.path(), {clip, "-"}, 2, "would be standard output"},
        {folder.path(), {folder / "loop-a.mkv", folder / "out/"}, 1, "loop-a.mkv is a loop of symbolic links"},
        {folder.path(), {clip, folder / "loop.mp4"}, 2, "loop.mp4 is a loop of symbolic links"},
    };
    for (const Case& c : cases) {
        // env -C changes the folder for the child alone; changing it in the test process would
        // affect the tests that follow.
        std::vector<std::string> argv = {"env", "-C", c.runIn, QP_RENDER_TOOL};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const test::ProgramRun run = test::runProgram(argv);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.said << " not in:\n" << run.errors;
    }
    // The current folder is the very one it was, not a new one moved into its place.
    struct stat after { };
    ASSERT_EQ(::stat((folder / "o").c_str(), &after), 0);
    // A folder moved into place under the same name would have another inode, and a shell standing
    // in the old one would be left in a deleted folder.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(folderEntries(folder / "o").empty());
    EXPECT_FALSE(test::pathExists(folder / "-"));
    EXPECT_FALSE(test::pathExists(folder / "out"));
}

TEST(RenderTool, TallAndWideShapesRenderOrAreRefusedBeforeTheFirstFrame)
{
    TempFolder folder;
    const std::string clip = makeClip(folder);
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=2x100", "-frames:v", "1", "file:" + folder / "tall.png"}));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    // The limit of 34 applies to height over width: 1x34 just passes, 3x100 is about 33.3 and
    // passes, 2x100 is 50 and is refused. 300x2 is far wider than it is tall and still renders.
    // The last case shows that --size can rescue an input that is too tall.
    const Case cases[] = {
        {{clip, folder / "a/", "--size", "1x34", "--frames", "1"}, 0, "wrote 1 frame (1x34"},
        {{clip, folder / "b/", "--size", "300x2", "--frames", "1"}, 0, "wrote 1 frame (300x2"},
        {{clip, folder / "c/", "--size", "1x100", "--frames", "1"}, 2, "--size 1x100 is more than 34 times as tall"},
        {{folder / "tall.png", folder / "d.png"}, 2, "2x100 is more than 34 times as tall as wide"},
        {{folder / "tall.png", folder / "e.png", "--size", "3x100"}, 0, "wrote 1 frame (3x100"},
    };
    for (const Case& c : cases) {
        const test::ProgramRun run = runToolForMessages(c.args);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.said << " not in:\n" << run.errors;
        // A refusal comes before the plugin is loaded, let alone a frame rendered.
        if (c.status != 0) {
            // "frame 1/" is the start of the progress text, so its absence shows that no frame was
            // begun.
            EXPECT_EQ(run.errors.find("frame 1/"), std::string::npos) << run.errors;
        }
    }
    EXPECT_FALSE(test::pathExists(folder / "c"));
    EXPECT_FALSE(test::pathExists(folder / "d.png"));
}

TEST(RenderTool, OfTwoVideoStreamsTheFirstIsReadAsTheProbeMeasuredIt)
{
    TempFolder folder;
    // A small red first stream and a larger test pattern second: ffmpeg alone would take the larger.
    const std::string clip = folder / "two.avi";
    // The two -map options keep both inputs as separate streams in this order; without them ffmpeg
    // would choose a single video stream.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=32x24:rate=10", "-f", "lavfi", "-i", kTestPattern,
        "-map", "0", "-map", "1", "-frames:v", "3", "-c:v", "ffv1", "file:" + clip}));
    MediaInfo media;
    std::string error;
    ASSERT_TRUE(probeMedia(clip, frameRateFromNumber(10), &media, &error)) << error;
    ASSERT_EQ(media.width, 32u);
    ASSERT_EQ(media.height, 24u);
    DecodeRequest request;
    // Passes on the source as the probe filled it in, not just the path, so that the decoder reads
    // the stream whose size was measured.
    request.source = media.source;
    request.width = media.width;
    request.height = media.height;
    auto decoder = FrameDecoder::open(request, &error);
    ASSERT_TRUE(decoder) << error;
    RgbaImage frame;
    uint64_t frames = 0;
    while (decoder->next(frame) == FrameDecoder::Result::Frame) {
        ++frames;
        // Steps by one RGBA pixel and allows a few levels of deviation from pure red. The ASSERT
        // stops at the first wrong pixel, where an EXPECT could report hundreds.
        for (size_t i = 0; i < frame.pixels.size(); i += 4)
            ASSERT_TRUE(frame.pixels[i] > 250 && frame.pixels[i + 1] < 5 && frame.pixels[i + 2] < 5)
                << "frame " << frames << " is not the red first stream at pixel " << i / 4;
    }
    EXPECT_TRUE(decoder->finish(&error)) << error;
    // Ties the decoder to the probe once more: both must have counted the frames of the same
    // stream.
    EXPECT_EQ(frames, media.frameCount);
}

TEST(RenderTool, AnamorphicFootageKeepsItsPixelShape)
{
    TempFolder folder;
    // 48x36 shown as 16:9, as 1440x1080 HD is: each pixel 4:3 wide to high.
    const std::string clip = folder / "anamorphic.mkv";
    // 48 pixels, each 4/3 wide, show as 64 to 36, which is 16:9.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=48x36:rate=10", "-frames:v", "2", "-vf", "setsar=4/3",
        "-c:v", "ffv1", "file:" + clip}));
    struct Case {
        std::string output;
        std::vector<std::string> options;
        std::string written;  // the file whose pixel shape is read
        const char* shape;
    };
    // The shown shape stays 16:9, so the pixel shape follows from the size: at 64x36 it is 16/9
    // divided by 64/36, or 1:1, and at 24x36 it is 16/9 divided by 24/36, or 8:3.
    const Case cases[] = {
        {folder / "seq/", {}, folder / "seq/0001.png", "4:3"},
        {folder / "clip.mp4", {}, folder / "clip.mp4", "4:3"},
        {folder / "still.png", {"--frames", "1"}, folder / "still.png", "4:3"},
        // Scaled to the shape it is shown in, its pixels are square; half as wide, twice as wide.
        {folder / "square/", {"--size", "64x36"}, folder / "square/0000.png", "1:1"},
        {folder / "narrow/", {"--size", "24x36"}, folder / "narrow/0000.png", "8:3"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {clip, c.output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::ProgramRun run = runToolForMessages(args);
        ASSERT_EQ(run.status, 0) << run.errors;
        MediaInfo written;
        std::string error;
        ASSERT_TRUE(probeMedia(c.written, frameRateFromNumber(10), &written, &error)) << error;
        EXPECT_EQ(written.pixelAspect.text(), c.shape) << c.output;
    }
}

TEST(RenderTool, AnAnimatedPngRendersAllItsFrames)
{
    TempFolder folder;
    const std::string animation = folder / "moving.png";
    // -f apng is needed because the .png ending alone would select ffmpeg's still image writer.
    // -plays 0 asks for endless looping, and the tool must still give each of the four frames
    // once.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10", "-frames:v", "4", "-plays", "0", "-f",
        "apng", "file:" + animation}));
    // The animation and the still below share the .png ending, so the kind has to come from what
    // the file holds.
    EXPECT_EQ(classifyInput(animation), InputKind::Video);
    const test::ProgramRun run = runToolForMessages({animation, folder / "out/"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(folderEntries(folder / "out"), frameNames(4)) << run.errors;
    // A still PNG stays a still.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24", "-frames:v", "1", "file:" + folder / "one.png"}));
    EXPECT_EQ(classifyInput(folder / "one.png"), InputKind::Still);
}

TEST(RenderTool, ASequenceOfFramesOfMixedSizesSaysSo)
{
    TempFolder folder;
    ::mkdir((folder / "frames").c_str(), 0755);
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kTestPattern, "-frames:v", "2", "-start_number", "0",
        "file:" + folder / "frames/%04d.png"}));
    // Adds 0002.png at a quarter of the area to the two frames already there; the sequence is
    // complete in its numbers and mixed only in size.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24", "-frames:v", "1", "-start_number", "2",
        "file:" + folder / "frames/%04d.png"}));
    const test::ProgramRun run = runToolForMessages({folder / "frames/%04d.png", folder / "out/"});
    // Mixed sizes are worth a message but do not stop the render.
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("are not all of one size: 0002.png is 32x24, the first 64x48"), std::string::npos)
        << run.errors;
    // Said before the first frame.
    EXPECT_LT(run.errors.find("not all of one size"), run.errors.find("frame 1/"));
}

TEST(RenderTool, AnInputThatCannotBeReadIsSaidSo)
{
    // Root can read a file of mode 0, so the failure expected here would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop root";
    TempFolder folder;
    const std::string clip = makeClip(folder);
    ::chmod(clip.c_str(), 0);
    const test::ProgramRun run = runToolForMessages({clip, folder / "out/"});
    // The system's own reason has to reach the user, not just the fact that the input failed.
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("Permission denied"), std::string::npos) << run.errors;
}

TEST(RenderTool, AClipCutShortIsRenderedWithAWarningOfHowManyFramesItGave)
{
    TempFolder folder;
    const std::string whole = folder / "whole.mp4";
    // The header (moved to the front) lists 20 frames; the cut keeps the first few of them.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", kTestPattern, "-frames:v", "20", "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-movflags", "+faststart", "file:" + whole}));
    const std::string bytes = readFile(whole);
    // Keeps the first three quarters of the bytes. With the index at the front it survives the
    // cut; at the end of the file it would be lost, and the clip could not be opened at all.
    test::writeFile(folder / "cut.mp4", bytes.substr(0, bytes.size() * 3 / 4));
    const test::ProgramRun run = runToolForMessages({folder / "cut.mp4", folder / "out/", "--set", "Mix=0"});
    EXPECT_EQ(run.status, 0) << run.errors;
    // Where the cut falls among the frames depends on how large the encoder made each one, so the
    // number after "only" is left open.
    EXPECT_NE(run.errors.find("says it holds 20 frames, but only"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("warning"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace qprender
