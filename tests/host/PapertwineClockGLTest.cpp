// The torn paper shapes over time: with FX_DEMO_CLOCK set (CTest sets it for this binary) the
// plugin's "time" follows host time, so the layout at a host time can be predicted: it is
// the one of tick floor(time × Rate). At Shapes 0 no shape shows at any tick, tick 0 too,
// where shape 0's hash is exactly 0.
#include "tests/host/PapertwineScene.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

using namespace qptest::papertwine;

constexpr uint32_t kWidth = 80;
constexpr uint32_t kHeight = 60;
constexpr float kTolerance = 1e-3f;

using PapertwineClockGLTest = qptest::GLTest;

TEST_F(PapertwineClockGLTest, ShapeLayoutFollowsTheRateClock)
{
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run this binary with FX_DEMO_CLOCK set";
    struct Case {
        float rate;
        float shapes;
        double hostTime;
        double tick;  // floor(time × Rate), away from its steps
    };
    const Case cases[] = {
        {6.0f, 1.0f, 10.05, 60},  {6.0f, 1.0f, 10.12, 60}, {6.0f, 1.0f, 10.2, 61},
        {0.0f, 1.0f, 1234.7, 0},  // Rate 0: the layout of tick 0 whatever the time
        {2.5f, 1.0f, 4.1, 10},    {1.0f, 0.0f, 12.25, 12},  // Shapes 0: no shape
        {1.0f, 0.0f, 0.5, 0},     // ... at tick 0 either, where shape 0's hash is exactly 0
        {0.0f, 0.0f, 1234.7, 0},  // ... nor with the layout held at tick 0 by Rate 0
        {0.0f, 1e-6f, 1234.7, 0},  // the least Shapes above 0 lets that shape through
    };
    auto instance = instantiate(kWidth, kHeight);
    ASSERT_TRUE(instance);
    const std::vector<float> defaults = readParameters(*instance);
    const Picture input = keyedPicture(kWidth, kHeight);
    const double far = farFromSubject(kWidth);

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Rate " << c.rate << ", Shapes " << c.shapes << ", host time " << c.hostTime);
        applySettings(*instance, defaults,
                      {{kEdgeSmooth, 0}, {kInertia, 0}, {kScope, kScopePerson}, {kRate, c.rate}, {kShapes, c.shapes},
                       {kBackground, 0}});
        const Frame out = render(*instance, input, 1, &c.hostTime);
        const auto shapes = shapeLayout(c.tick, double(kWidth) / kHeight);

        // Away from the subject only the shapes have coverage (0.9); everything else is clear.
        int shapePixels = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                if (subjectDistance(kWidth, kHeight, x, y) < far)
                    continue;
                const auto P = pixelToP(kWidth, kHeight, x, y);
                const float alpha = out.at(x, y)[3];
                if (clearOfDrawnShapes(shapes, c.shapes, kWidth, kHeight, x, y)) {
                    ASSERT_NEAR(alpha, 0.0f, kTolerance) << "pixel " << x << "," << y << " should be clear";
                    continue;
                }
                for (const PaperShape& s : shapes)
                    if (s.drawnAt(c.shapes) && s.nominalDistance(P[0], P[1]) < -kShapeEdgeMargin) {
                        ASSERT_NEAR(alpha, 0.9f, kTolerance) << "pixel " << x << "," << y << " inside shape " << s.index;
                        ++shapePixels;
                        break;
                    }
            }
        if (c.shapes > 0.0f) {
            EXPECT_GT(shapePixels, 20) << "shapes expected in view";
        }
    }
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// Between 0 and 1, "Mix" blends the finished picture, the studio relighting included, with
// the input: straight colours and alphas each mixed, then premultiplied.
TEST_F(PapertwineClockGLTest, MixBlendsTheRelitPictureWithTheInput)
{
    const Picture input = keyedPicture(kWidth, kHeight);
    const Settings relit{{kScope, kScopePerson}, {kStudio3D, 1}, {kShapes, 1}, {kRate, 0}, {kBackground, 0.5f}};
    // A fresh instance and the same host time for each: the relighting follows the body's
    // velocity and the clock, which must be the same in the pictures compared.
    auto withMix = [&](float mix) {
        auto instance = instantiate(kWidth, kHeight);
        EXPECT_TRUE(instance);
        if (!instance)
            return Frame{};
        Settings s = relit;
        s.push_back({kMix, mix});
        applySettings(*instance, readParameters(*instance), s);
        const double hostTime = 12.25;
        Frame frame = render(*instance, input, 2, &hostTime);
        EXPECT_CLEAN_GL(instance->deinstantiate());
        return frame;
    };
    const Frame full = withMix(1.0f);
    ASSERT_EQ(full.rgba.size(), size_t(kWidth) * kHeight * 4);
    for (float mix : {0.25f, 0.5f, 0.9f}) {
        SCOPED_TRACE(testing::Message() << "Mix " << mix);
        const Frame out = withMix(mix);
        int checked = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const auto e = full.at(x, y);
                if (e[3] < 0.02f)
                    continue;  // too little coverage to recover the relit colour from the read-back
                ++checked;
                const auto src = input.at(x, y);
                const double srcAlpha = src[3] / 255.0;
                const auto orig = straightColour(src);
                const double alpha = srcAlpha + (e[3] - srcAlpha) * mix;
                for (int ch = 0; ch < 3; ++ch) {
                    // The relit colour may exceed its alpha where the glossy rim is lit; the
                    // blend takes it as it is and the guard clamps the result to alpha.
                    const double relitColour = e[ch] / e[3];
                    const double colour = orig[ch] + (relitColour - orig[ch]) * mix;
                    ASSERT_NEAR(out.at(x, y)[ch], std::min(colour * alpha, alpha), 3 * kTolerance)
                        << "pixel " << x << "," << y << " channel " << ch;
                }
                ASSERT_NEAR(out.at(x, y)[3], alpha, kTolerance) << "pixel " << x << "," << y;
            }
        EXPECT_GT(checked, 1000);
    }
}

}  // namespace
