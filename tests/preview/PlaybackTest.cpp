// The transport over a stand-in source whose frames carry their number.
#include "Playback.h"

#include <gtest/gtest.h>

namespace {

using qppreview::FrameSource;
using qppreview::Playback;

// A 1x1 clip at ten frames a second whose red byte is the frame number, so a test can tell which
// frame it was given. The byte holds numbers up to 255.
class NumberedSource : public FrameSource {
public:
    // failAt is the number of the frame whose read fails; next_ never goes below 0, so the default
    // of -1 means no failure.
    NumberedSource(int frames, int failAt = -1) : frames_(frames), failAt_(failAt)
    {
        width_ = 1;
        height_ = 1;
    }
    Read next(qprender::RgbaImage& frame, double* seconds) override
    {
        // Returns without advancing, so each further read fails too until a restart.
        if (next_ == failAt_) {
            lastError_ = "the source broke";
            return Read::Failed;
        }
        if (next_ >= frames_)
            return Read::End;
        frame.width = frame.height = 1;
        frame.pixels = {static_cast<uint8_t>(next_), 0, 0, 255};
        *seconds = next_ * 0.1;
        ++next_;
        return Read::Frame;
    }
    bool restart(std::string*) override
    {
        // The times handed out begin at 0 again as well, so host time that keeps rising across a
        // loop has to come from Playback.
        next_ = 0;
        ++restarts;
        return true;
    }
    bool canRestart() const override { return true; }
    double duration() const override { return frames_ * 0.1; }
    std::string describe() const override { return "numbers"; }
    int restarts = 0;

private:
    int frames_, failAt_;
    int next_ = 0;
};

// Plays unpaced, as a scripted run does, and lists each frame's number and host time.
std::vector<std::pair<int, double>> play(Playback& playback, int updates)
{
    std::vector<std::pair<int, double>> shown;
    qprender::RgbaImage frame;
    std::string error;
    // Updates without a new frame add nothing, so the list can be shorter than the number of
    // updates; that is how the tests see a pause or an end.
    for (int i = 0; i < updates; ++i)
        if (playback.update(frame, &error) == Playback::Update::NewFrame)
            shown.push_back({frame.pixels[0], playback.time().seconds});
    return shown;
}

TEST(Playback, LoopsWithHostTimeGoingOn)
{
    NumberedSource source(3);
    Playback playback(source, 120.0, false);
    const auto shown = play(playback, 7);
    ASSERT_EQ(shown.size(), 7u);
    const int numbers[] = {0, 1, 2, 0, 1, 2, 0};
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, numbers[i]) << i;
        // The fourth frame is number 0 again, with source time 0, yet its host time must be 0.3.
        EXPECT_NEAR(shown[i].second, 0.1 * static_cast<double>(i), 1e-9) << i;
    }
    // Seven frames of a three-frame clip wrap twice, before the fourth and before the seventh.
    EXPECT_EQ(source.restarts, 2);
}

TEST(Playback, StopsAtTheEndWithoutLoop)
{
    NumberedSource source(2);
    Playback playback(source, 120.0, false);
    playback.setLooping(false);
    EXPECT_EQ(play(playback, 2).size(), 2u);
    qprender::RgbaImage frame;
    std::string error;
    EXPECT_EQ(playback.update(frame, &error), Playback::Update::Ended);
    EXPECT_FALSE(playback.playing());
    // The end is reported once; after it the transport is paused and further updates change
    // nothing.
    EXPECT_EQ(playback.update(frame, &error), Playback::Update::Unchanged);
}

TEST(Playback, PlayOrAStepAfterTheEndWithoutLoopStartsAgain)
{
    for (const bool stepping : {false, true}) {
        NumberedSource source(2);
        Playback playback(source, 120.0, false);
        playback.setLooping(false);
        ASSERT_EQ(play(playback, 3).size(), 2u);  // the third update is the end
        ASSERT_FALSE(playback.playing());
        if (stepping)
            playback.step();
        else
            playback.setPlaying(true);
        const auto shown = play(playback, 1);
        ASSERT_EQ(shown.size(), 1u) << (stepping ? "Right" : "Space") << " after the end shows nothing";
        EXPECT_EQ(shown[0].first, 0);
        EXPECT_GT(shown[0].second, 0.1);  // host time goes on
        EXPECT_EQ(source.restarts, 1);
    }
}

TEST(Playback, StepsOneFrameAtATimeWhilePaused)
{
    NumberedSource source(5);
    Playback playback(source, 120.0, true);
    playback.setPlaying(false);
    // Paused before the first update, so not even frame 0 is shown until a step asks for it.
    EXPECT_TRUE(play(playback, 3).empty());
    playback.step();
    // Three updates after one step give one frame: a step is used up by the frame it shows.
    EXPECT_EQ(play(playback, 3), (std::vector<std::pair<int, double>>{{0, 0.0}}));
    playback.step();
    const auto second = play(playback, 3);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].first, 1);
}

TEST(Playback, RestartShowsTheFirstFrameAgainWithoutGoingBackInTime)
{
    NumberedSource source(5);
    Playback playback(source, 120.0, false);
    ASSERT_EQ(play(playback, 3).size(), 3u);
    playback.restart();
    const auto shown = play(playback, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, 0);
    // The three frames played had host times 0, 0.1 and 0.2, so the repeated first frame must come
    // later than 0.2.
    EXPECT_GT(shown[0].second, 0.2);
}

TEST(Playback, ASourceFailurePausesWithItsMessage)
{
    // Frames 0 and 1 are read normally and the third read fails, well before the clip's end at 5.
    NumberedSource source(5, 2);
    Playback playback(source, 120.0, false);
    ASSERT_EQ(play(playback, 2).size(), 2u);
    qprender::RgbaImage frame;
    std::string error;
    EXPECT_EQ(playback.update(frame, &error), Playback::Update::Failed);
    EXPECT_EQ(error, "the source broke");
    EXPECT_FALSE(playback.playing());
}

}  // namespace
