// The motion reveal pass (whole-texel fetches) held against the filtered-sampling program it
// replaced, kept in tests/shaders/oracle/: the same stabilised frames, history and settings must
// give the same field, texel for texel. Both read the same 8-bit texel values (the old one
// sampled exactly at texel centres) and do the same arithmetic on them, so no difference at all
// is allowed: a tap one texel off, a border handled unlike clamp-to-edge or a history tap at
// the wrong distance changes whole texels by 1/8 or more.
#include "tests/shaders/PassRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using shader_probe::PassImage;
using shader_probe::PassInputs;
using shader_probe::PassTextureInput;
using shader_probe::ShaderPass;

constexpr const char* kRevealPass = "shaders/reveal.frag.glsl";
constexpr const char* kFilteredReveal = "tests/shaders/oracle/reveal_bilinear.frag.glsl";

// An RGBA8 picture as the pass runner uploads it: values on the 1/255 grid.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> rgba;
};

uint32_t nextRandom(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

float level(uint32_t value) { return static_cast<float>(value % 256u) / 255.0f; }

// Random colours and alphas; `previous` given, each texel is either copied from it or changed
// by a random amount, so that changed texels come in clusters and alone, near every threshold.
Picture pictureFrom(int width, int height, uint32_t seed, const Picture* previous)
{
    Picture p{width, height, std::vector<float>(4 * static_cast<size_t>(width) * height)};
    for (size_t i = 0; i < p.rgba.size() / 4; ++i) {
        const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
        const bool inMovingBlock = ((x / 3) + (y / 2)) % 3 == 0;
        const bool changed = !previous || inMovingBlock || nextRandom(seed) % 7u == 0;
        for (int c = 0; c < 4; ++c) {
            if (!changed) {
                p.rgba[4 * i + c] = previous->rgba[4 * i + c];
                continue;
            }
            const float base = previous ? previous->rgba[4 * i + c] * 255.0f : 128.0f;
            const int step = static_cast<int>(nextRandom(seed) % 181u) - 90;  // up to ±90 levels
            const float value = previous ? std::fmin(255.0f, std::fmax(0.0f, base + static_cast<float>(step)))
                                         : static_cast<float>(nextRandom(seed) % 256u);
            p.rgba[4 * i + c] = value / 255.0f;
        }
    }
    return p;
}

Picture historyField(int width, int height, uint32_t seed)
{
    Picture p{width, height, std::vector<float>(4 * static_cast<size_t>(width) * height)};
    for (size_t i = 0; i < p.rgba.size() / 4; ++i) {
        p.rgba[4 * i] = level(nextRandom(seed));
        p.rgba[4 * i + 1] = level(nextRandom(seed));
        p.rgba[4 * i + 3] = 1.0f;
    }
    return p;
}

PassTextureInput textureOf(const char* sampler, const Picture& p)
{
    return PassTextureInput{sampler, p.width, p.height, GL_RGBA8, p.rgba, {}};
}

struct RevealCase {
    const char* name;
    int width, height;  // odd sizes, a single row and a single texel: borders on every side
    float sensitivity;  // "Motion_Sens"; the threshold is 0.14 - 0.11 × sensitivity
    float decay;
    float warm;
};
std::ostream& operator<<(std::ostream& os, const RevealCase& c) { return os << c.name; }

class RevealOracle : public ::testing::TestWithParam<RevealCase> {
protected:
    static void SetUpTestSuite()
    {
        if (!shader_probe::passContextReady(&error_))
            return;
        if (!reveal_.create(kRevealPass, &error_) || !filtered_.create(kFilteredReveal, &error_))
            return;
    }
    static void TearDownTestSuite()
    {
        if (shader_probe::passContextReady(nullptr)) {
            reveal_.release();
            filtered_.release();
        }
    }
    void SetUp() override { ASSERT_TRUE(reveal_.created() && filtered_.created()) << error_; }

    static ShaderPass reveal_, filtered_;
    static std::string error_;
};
ShaderPass RevealOracle::reveal_;
ShaderPass RevealOracle::filtered_;
std::string RevealOracle::error_;

TEST_P(RevealOracle, GivesTheFieldOfTheFilteredProgram)
{
    const RevealCase& c = GetParam();
    const Picture previous = pictureFrom(c.width, c.height, 11u, nullptr);
    const Picture current = pictureFrom(c.width, c.height, 29u, &previous);
    const Picture history = historyField(c.width, c.height, 47u);

    PassInputs inputs;
    inputs.textures = {textureOf("curTex", current), textureOf("prevTex", previous), textureOf("histTex", history)};
    inputs.floats = {{"thr", 0.14f - 0.11f * c.sensitivity}, {"decay", c.decay}, {"warm", c.warm}};
    PassImage fetched, filtered;
    std::string error;
    ASSERT_TRUE(reveal_.run(c.width, c.height, GL_RGBA32F, inputs, &fetched, &error)) << error;
    PassInputs filteredInputs = inputs;
    filteredInputs.vec2s = {{"texel", {1.0f / static_cast<float>(c.width), 1.0f / static_cast<float>(c.height)}}};
    ASSERT_TRUE(filtered_.run(c.width, c.height, GL_RGBA32F, filteredInputs, &filtered, &error)) << error;

    int differing = 0, moving = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const float* got = fetched.at(x, y);
            const float* want = filtered.at(x, y);
            moving += want[1] > 0.0f;
            for (int channel = 0; channel < 4; ++channel)
                if (got[channel] != want[channel] && ++differing <= 8)
                    ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << channel << ": " << got[channel]
                                  << ", the filtered program " << want[channel];
        }
    EXPECT_EQ(differing, 0);
    // The comparison means something only where some texels count as moving and some do not.
    if (c.warm > 0.5f && c.width * c.height > 16) {
        EXPECT_GT(moving, 0);
        EXPECT_LT(moving, c.width * c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RevealOracle,
    ::testing::Values(RevealCase{"OddSizeDefaultSensitivity", 37, 23, 0.6f, 0.9f, 1.0f},
                      RevealCase{"LeastSensitive", 37, 23, 0.0f, 0.5f, 1.0f},
                      RevealCase{"MostSensitive", 41, 17, 1.0f, 0.97f, 1.0f},
                      RevealCase{"HistoryStillWarmingUp", 37, 23, 0.6f, 0.9f, 0.0f},
                      RevealCase{"OneRow", 29, 1, 0.6f, 0.9f, 1.0f},
                      RevealCase{"OneColumn", 1, 19, 0.6f, 0.9f, 1.0f},
                      RevealCase{"OneTexel", 1, 1, 0.6f, 0.9f, 1.0f}),
    [](const ::testing::TestParamInfo<RevealCase>& test) { return std::string(test.param.name); });

}  // namespace
