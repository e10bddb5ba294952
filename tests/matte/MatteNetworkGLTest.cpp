// The person matte's GL passes against the CPU reference, layer by layer: each layer's
// read-back is compared with the reference layer run on the GPU's own read-back of that
// layer's inputs, so a fault shows at the layer that makes it instead of spreading. And the
// matte the passes make, end to end, against the masks recorded from the model's own solution.
#include "OracleMasks.h"
#include "ReferenceInput.h"
#include "ReferenceNetwork.h"
#include "matte/PersonMatteGL.h"
#include "tools/hostlib/GLStateCheck.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostTexture.h"
#include "tools/hostlib/ScopedGLState.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qp::test {
namespace {

using fx::matte::Network;
using fx::matte::TensorShape;

// Both sides compute in float32; they differ only in summation order and in exp(). Measured
// on these frames: about 2e-6 relative to the layer's largest value. 1e-4 of that largest value
// still fails a wrong tap, channel or pad by orders of magnitude.
constexpr float kRelativeTolerance = 1e-4f;
// The input pass against four bilinear taps computed here: only GL's 8-bit texel interpolation
// weights differ (1/256 steps).
constexpr float kInputTolerance = 2.0f / 255.0f;

ReferenceTensor readBack(const ffglex::FFGLFBO& target, const TensorShape& shape)
{
    std::vector<float> texels(static_cast<size_t>(target.GetWidth()) * target.GetHeight() * 4);
    {
        hostlib::ScopedFramebufferBinding bound(GL_READ_FRAMEBUFFER, target.GetGLID());
        glReadPixels(0, 0, target.GetWidth(), target.GetHeight(), GL_RGBA, GL_FLOAT, texels.data());
    }
    ReferenceTensor t = makeTensor(shape);
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
            for (int c = 0; c < shape.channels; ++c) {
                const int column = (c / 4) * shape.width + x;
                t.at(y, x, c) = texels[(static_cast<size_t>(y) * target.GetWidth() + column) * 4 + c % 4];
            }
    return t;
}

float largestMagnitude(const ReferenceTensor& t)
{
    float m = 0.0f;
    for (float v : t.values)
        m = std::max(m, std::fabs(v));
    return m;
}

class MatteNetworkGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        context_ = hostlib::HeadlessGLContext::create(&error);
        ASSERT_TRUE(context_) << error;
        ASSERT_TRUE(context_->makeCurrent());
        ASSERT_TRUE(hostlib::loadGLFunctions(&error)) << error;
    }
    static void TearDownTestSuite()
    {
        hostlib::HeadlessGLContext::clearCurrent();
        context_.reset();
    }
    static std::unique_ptr<hostlib::HeadlessGLContext> context_;
};
std::unique_ptr<hostlib::HeadlessGLContext> MatteNetworkGLTest::context_;

TEST_F(MatteNetworkGLTest, EveryLayerMatchesTheReferenceOnItsOwnInputs)
{
    // A frame from the oracle set, in a larger texture whose padding beyond the picture is loud.
    const OracleImage picture = loadOracleFrameBottomUp("messi5");
    ASSERT_FALSE(picture.pixels.empty());
    const int width = picture.width, height = picture.height;
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(static_cast<uint32_t>(width), static_cast<uint32_t>(height), picture.pixels.data(),
                                  static_cast<uint32_t>(width + 40), static_cast<uint32_t>(height + 24),
                                  {255, 0, 255, 255}));
    const float maxU = static_cast<float>(width) / static_cast<float>(width + 40);
    const float maxV = static_cast<float>(height) / static_cast<float>(height + 24);

    fx::matte::PersonMatteGL matte;
    ffglex::FFGLScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(matte.InitGL());
    hostlib::setHostDefaultState();
    const hostlib::GLStateSnapshot before = hostlib::captureGLState();
    ASSERT_TRUE(matte.Run(input.handle(), width, height, maxU, maxV, quad));
    for (const std::string& difference : hostlib::describeDifferences(before, hostlib::captureGLState()))
        ADD_FAILURE() << "the passes left GL state changed: " << difference;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const Network& network = fx::matte::personMatteNetwork();
    std::vector<ReferenceTensor> gpu(static_cast<size_t>(network.tensorCount));
    for (int i = 0; i < network.tensorCount; ++i)
        gpu[static_cast<size_t>(i)] = readBack(matte.TensorTarget(i), network.tensors[i]);

    // The input pass against its CPU counterpart.
    const ReferenceTensor& in = gpu[static_cast<size_t>(network.input)];
    const ReferenceTensor expectedInput = referenceInput(picture.pixels, width, height, network.tensors[network.input]);
    float worstInput = 0.0f;
    for (size_t k = 0; k < in.values.size(); ++k)
        worstInput = std::max(worstInput, std::fabs(in.values[k] - expectedInput.values[k]));
    EXPECT_LE(worstInput, kInputTolerance);

    float worstRelative = 0.0f;
    const ReferenceTensor none;
    for (int i = 0; i < network.layerCount; ++i) {
        const fx::matte::Layer& l = network.layers[i];
        const ReferenceTensor expected =
            runLayer(l, network.tensors[l.output], gpu[static_cast<size_t>(l.input)],
                     l.secondInput >= 0 ? gpu[static_cast<size_t>(l.secondInput)] : none);
        const ReferenceTensor& actual = gpu[static_cast<size_t>(l.output)];
        const float scale = std::max(largestMagnitude(expected), 1e-3f);
        float worst = 0.0f;
        size_t worstAt = 0;
        for (size_t k = 0; k < expected.values.size(); ++k) {
            const float d = std::fabs(expected.values[k] - actual.values[k]);
            if (d > worst) {
                worst = d;
                worstAt = k;
            }
        }
        worstRelative = std::max(worstRelative, worst / scale);
        EXPECT_LE(worst, kRelativeTolerance * scale)
            << "layer " << i << " (" << l.name << "): element " << worstAt << " is " << actual.values[worstAt]
            << ", the reference " << expected.values[worstAt];
    }
    std::printf("input pass: largest difference %.5f; layers: largest difference %.2e of the layer's range\n",
                worstInput, worstRelative);

    matte.DeInitGL();
    quad.Release();
    input.release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The GPU's matte on the recorded frames, read back as the plugin would sample it, against the
// recorded masks: the same thresholds as the CPU reference's, since the two agree to 1e-6.
TEST_F(MatteNetworkGLTest, TheMatteMatchesTheRecordedMasksOfTheModelsOwnSolution)
{
    fx::matte::PersonMatteGL matte;
    ffglex::FFGLScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(matte.InitGL());
    const Network& network = fx::matte::personMatteNetwork();
    OracleScore score;
    for (const char* name : kOracleFrames) {
        SCOPED_TRACE(name);
        const OracleImage frame = loadOracleImage("frames", name, 3);
        const OracleImage mask = loadOracleImage("masks", name, 1);
        ASSERT_FALSE(frame.pixels.empty() || mask.pixels.empty());
        // The frame at twice its size, each pixel a 2 × 2 block, bottom row first as hosts hand
        // pictures over: the input pass's four taps then land on the block's four pixels, so
        // the network sees the frame itself, as the recorded solution did. (At its own size the
        // taps would average neighbours, the way they average any picture larger than the
        // network's input.)
        const int width = 2 * frame.width, height = 2 * frame.height;
        std::vector<unsigned char> bottomUp(static_cast<size_t>(width) * height * 4, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    bottomUp[(static_cast<size_t>(height - 1 - y) * width + x) * 4 + c] =
                        frame.pixels[(static_cast<size_t>(y / 2) * frame.width + x / 2) * 3 + c];
        hostlib::HostTexture input;
        ASSERT_TRUE(input.createRGBA8(static_cast<uint32_t>(width), static_cast<uint32_t>(height), bottomUp.data()));
        ASSERT_TRUE(matte.Run(input.handle(), width, height, 1.0f, 1.0f, quad));
        const ReferenceTensor ours = readBack(matte.TensorTarget(network.output), network.tensors[network.output]);
        input.release();

        score.expectFrameAgrees(name, compareWithOracle(mask, ours.values));
    }
    score.expectPooledAgrees();

    matte.DeInitGL();
    quad.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace qp::test
