// The torn paper shapes over time: with FX_DEMO_CLOCK set (CTest sets it for this binary) the
// plugin's "time" follows host time, so the layout at a host time can be predicted: it is
// the one of tick floor(time × Rate). "Shapes" 0 draws none, even at tick 0, where shape 0's
// hash is exactly 0.
#include "tests/host/PapertwineScene.h"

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
        {2.5f, 1.0f, 4.1, 10},    {1.0f, 0.0f, 12.25, 12},  // Shapes 0 after tick 0: no shape
        {1.0f, 0.0f, 0.5, 0},     // ... nor at tick 0, though shape 0's hash is exactly 0 there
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
        const float threshold = c.shapes > 0.0f ? c.shapes : -1.0f;  // below every hash: no shape

        // Away from the subject only the shapes have coverage (0.9); everything else is clear.
        int shapePixels = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                if (subjectDistance(kWidth, kHeight, x, y) < far)
                    continue;
                const auto P = pixelToP(kWidth, kHeight, x, y);
                const float alpha = out.at(x, y)[3];
                if (clearOfDrawnShapes(shapes, threshold, kWidth, kHeight, x, y)) {
                    ASSERT_NEAR(alpha, 0.0f, kTolerance) << "pixel " << x << "," << y << " should be clear";
                    continue;
                }
                for (const PaperShape& s : shapes)
                    if (s.hashX <= threshold && s.nominalDistance(P[0], P[1]) < -kShapeEdgeMargin) {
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

}  // namespace
