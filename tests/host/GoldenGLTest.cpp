// Golden frames of the collage: a regression guard for the whole look. A few small pictures
// of the keyed test subject are rendered through plugMain at a fixed host time (this binary
// runs with FX_DEMO_CLOCK, so the shape layout is fixed) and compared with the PNGs in
// tests/golden. With QP_GOLDEN_RECORD=1 the test writes those PNGs instead
// (tools/approve-goldens.sh). A failed comparison leaves the actual picture and a difference
// picture in the build tree and says where they differ.
#include "tests/host/ImageFiles.h"
#include "tests/host/PapertwineScene.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

using namespace qptest::papertwine;

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 120;

// Layout tick 12 at Rate 1, away from a tick change.
constexpr double kHostTime = 12.25;

// How far a frame may drift from its golden, in 8-bit levels per channel.
struct Tolerance {
    int maxLevels;      // worst single channel of any pixel
    double meanLevels;  // mean absolute difference over every channel of every pixel
};

// Rendered by llvmpipe and compared on llvmpipe, frames come out bit for bit the same: the
// host time, parameters and input are exact. The Windows build runs under wine on the same
// Mesa, so only CPU-side rounding of the plugin's uniforms can differ. Smooth content then
// moves by at most a rounding step of the 8-bit output: 2 levels, and almost nowhere.
constexpr Tolerance kSmooth{2, 0.05};
// A torn shape edge is a hard step on noise: a tiny difference of arithmetic can flip a pixel
// there from paper to shape colour, so the max cannot guard these pictures. The mean does:
// 0.1 levels is about 25 fully flipped pixels, while a shape moved by one pixel along its
// edge already costs several times that.
constexpr Tolerance kHardEdges{255, 0.1};

enum class Input { Keyed, OpaqueBackground };

struct GoldenCase {
    const char* name;  // file name in the golden folder, without ".png"
    Input input;
    Settings settings;
    Tolerance tolerance;
};

const GoldenCase kCases[] = {
    // The collage around the subject: paper, white border and shadow; no shapes at Shapes 0.
    {"person-defaults", Input::Keyed, {{kScope, kScopePerson}}, kSmooth},
    {"shapes-xerox-background", Input::Keyed,
     {{kScope, kScopePerson}, {kShapes, 1}, {kXerox, 1}, {kBackground, 1}}, kHardEdges},
    {"studio-3d", Input::Keyed, {{kScope, kScopePerson}, {kStudio3D, 1}}, kSmooth},
    {"volume-3d", Input::Keyed, {{kScope, kScopePerson}, {kVolume3D, 1}}, kSmooth},
    // The photocopy shows only where the input is opaque outside the subject: a luma key on
    // an opaque background, which only an opaque paper lets through.
    {"photocopy-luma-key", Input::OpaqueBackground,
     {{kScope, kScopePerson}, {kMaskSource, kMaskLumaKey}, {kLumaKey, 0.45f}, {kXerox, 1}, {kBackground, 1}},
     kSmooth},
    // Values next to the ends that draw differently now ("Outline" below about 0.18, "Shapes"
    // 0, "Mix" below 1 with the relighting, inertia or debris), recorded before those ends
    // changed: their pictures must stay as they were.
    {"outline-0-19", Input::Keyed, {{kScope, kScopePerson}, {kOutline, 0.19f}}, kSmooth},
    {"outline-1", Input::Keyed, {{kScope, kScopePerson}, {kOutline, 1}}, kSmooth},
    {"shapes-least-at-tick-0", Input::Keyed, {{kScope, kScopePerson}, {kShapes, 0.001f}, {kRate, 0}}, kHardEdges},
    {"mix-half", Input::Keyed, {{kScope, kScopePerson}, {kMix, 0.5f}, {kShapes, 1}, {kBackground, 0.5f}}, kHardEdges},
    {"mix-half-photocopy", Input::OpaqueBackground,
     {{kScope, kScopePerson}, {kMaskSource, kMaskLumaKey}, {kLumaKey, 0.45f}, {kXerox, 1}, {kMix, 0.3f}}, kSmooth},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

bool recording()
{
    const char* value = std::getenv("QP_GOLDEN_RECORD");
    return value && std::strcmp(value, "1") == 0;
}

std::string goldenPath(const GoldenCase& c) { return std::string(QP_GOLDEN_DIR) + "/" + c.name + ".png"; }
std::string failurePath(const GoldenCase& c, const char* suffix)
{
    return std::string(QP_GOLDEN_FAILURE_DIR) + "/" + c.name + suffix;
}

struct Difference {
    int maxLevels = 0;
    double meanLevels = 0;
    uint32_t worstX = 0, worstY = 0;
    int pixelsOverMax = 0;
    uint32_t minX = ~0u, minY = ~0u, maxX = 0, maxY = 0;  // box of the pixels over the max
};

Difference compare(const qptest::RgbaImage& actual, const qptest::RgbaImage& golden, const Tolerance& tolerance)
{
    Difference d;
    double sum = 0;
    for (uint32_t y = 0; y < actual.height; ++y)
        for (uint32_t x = 0; x < actual.width; ++x) {
            int worst = 0;
            for (int c = 0; c < 4; ++c) {
                const size_t i = (size_t(y) * actual.width + x) * 4 + c;
                const int diff = std::abs(int(actual.rgba[i]) - int(golden.rgba[i]));
                sum += diff;
                worst = std::max(worst, diff);
            }
            if (worst > d.maxLevels) {
                d.maxLevels = worst;
                d.worstX = x;
                d.worstY = y;
            }
            if (worst > tolerance.maxLevels) {
                ++d.pixelsOverMax;
                d.minX = std::min(d.minX, x);
                d.minY = std::min(d.minY, y);
                d.maxX = std::max(d.maxX, x);
                d.maxY = std::max(d.maxY, y);
            }
        }
    d.meanLevels = sum / double(actual.rgba.size());
    return d;
}

// Opaque picture of where the frames differ: each channel's difference amplified 16 times.
qptest::RgbaImage differencePicture(const qptest::RgbaImage& actual, const qptest::RgbaImage& golden)
{
    qptest::RgbaImage out{actual.width, actual.height, std::vector<uint8_t>(actual.rgba.size(), 255)};
    for (size_t i = 0; i < actual.rgba.size(); i += 4) {
        int alphaDiff = std::abs(int(actual.rgba[i + 3]) - int(golden.rgba[i + 3]));
        for (int c = 0; c < 3; ++c) {
            const int diff = std::max(alphaDiff, std::abs(int(actual.rgba[i + c]) - int(golden.rgba[i + c])));
            out.rgba[i + c] = uint8_t(std::min(255, diff * 16));
        }
    }
    return out;
}

class GoldenGLTest : public qptest::GLTest, public ::testing::WithParamInterface<GoldenCase> {
protected:
    // A fresh instance per frame, two frames of the still input at the same host time: no
    // history from another case, and the temporal passes settled as they are at rest.
    qptest::RgbaImage renderCase(const GoldenCase& c)
    {
        auto instance = instantiate(kWidth, kHeight);
        if (!instance)
            return {};
        applySettings(*instance, readParameters(*instance), c.settings);
        const Picture input = c.input == Input::Keyed ? keyedPicture(kWidth, kHeight)
                                                      : opaquePicture(kWidth, kHeight, {60, 110, 170});
        const double hostTime = kHostTime;
        qptest::RgbaImage frame{kWidth, kHeight, renderRGBA8(*instance, input, 2, &hostTime)};
        EXPECT_CLEAN_GL(instance->deinstantiate());
        return frame;
    }
};

TEST_P(GoldenGLTest, MatchesItsGolden)
{
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run this binary with FX_DEMO_CLOCK set";
    const GoldenCase& c = GetParam();
    const qptest::RgbaImage actual = renderCase(c);
    ASSERT_EQ(actual.rgba.size(), size_t(kWidth) * kHeight * 4) << "no picture";
    std::string error;

    if (recording()) {
        ASSERT_TRUE(qptest::writePng(goldenPath(c), actual, &error)) << error;
        std::cout << "recorded " << goldenPath(c) << "\n";
        return;
    }

    qptest::RgbaImage golden;
    ASSERT_TRUE(qptest::readPng(goldenPath(c), &golden, &error))
        << error << "\n(record the goldens with tools/approve-goldens.sh)";
    ASSERT_EQ(golden.width, actual.width);
    ASSERT_EQ(golden.height, actual.height);

    const Difference d = compare(actual, golden, c.tolerance);
    if (d.maxLevels <= c.tolerance.maxLevels && d.meanLevels <= c.tolerance.meanLevels)
        return;
    std::ostringstream where;
    where << c.name << " differs from " << goldenPath(c) << ": worst " << d.maxLevels << " levels at pixel ("
          << d.worstX << ", " << d.worstY << ") counted from the bottom left (limit " << c.tolerance.maxLevels
          << "), mean " << d.meanLevels << " levels (limit " << c.tolerance.meanLevels << ")";
    if (d.pixelsOverMax > 0)
        where << "; " << d.pixelsOverMax << " pixels over the limit within x " << d.minX << ".." << d.maxX << ", y "
              << d.minY << ".." << d.maxY;
    const bool savedActual = qptest::writePng(failurePath(c, "-actual.png"), actual, &error);
    const bool savedDiff = savedActual && qptest::writePng(failurePath(c, "-diff.png"), differencePicture(actual, golden), &error);
    if (savedActual && savedDiff)
        where << "\nactual and difference pictures: " << failurePath(c, "-actual.png") << ", "
              << failurePath(c, "-diff.png");
    else
        where << "\n(could not save the pictures: " << error << ")";
    ADD_FAILURE() << where.str();
}

INSTANTIATE_TEST_SUITE_P(Collage, GoldenGLTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
