// The person matte's GL passes against the CPU reference, pass by pass: each pass's read-back
// is compared with the reference layers it replaces, run on the GPU's own read-back of the
// pass's inputs, so a fault shows at the pass that makes it instead of spreading. And the matte
// the passes make, end to end, against the masks recorded from the model's own solution.
#include "MatteGLTest.h"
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
#include <map>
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
// A pass that stores half floats keeps 11 significant bits of its output: up to 2^-10 of a value
// where the conversion truncates (llvmpipe does; measured 8.9e-4), still far below a wrong tap.
constexpr float kHalfFloatRelativeTolerance = 2e-3f;
// The input pass against four bilinear taps computed here: only GL's 8-bit texel interpolation
// weights differ (1/256 steps).
constexpr float kInputTolerance = 2.0f / 255.0f;

// A tensor from the corner of the (pooled) target that holds it: slice s of channels
// [4s, 4s + 4) in columns from s · width on; in a layered target, in layer s mod 4 and columns
// from ⌊s / 4⌋ · width on. Picture `picture` of a batch, from row picture · rowsPerPicture(height)
// on.
ReferenceTensor readBack(const fx::matte::TensorTarget& target, const TensorShape& shape, int picture = 0)
{
    const int layers = target.GetLayers();
    const size_t layerFloats = static_cast<size_t>(target.GetWidth()) * target.GetHeight() * 4;
    std::vector<float> texels(layerFloats * static_cast<size_t>(layers));
    {
        hostlib::ScopedFramebufferBinding bound(GL_READ_FRAMEBUFFER, target.GetGLID());
        for (int layer = 0; layer < layers; ++layer) {
            glReadBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(layer));
            glReadPixels(0, 0, target.GetWidth(), target.GetHeight(), GL_RGBA, GL_FLOAT,
                texels.data() + layerFloats * static_cast<size_t>(layer));
        }
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    ReferenceTensor t = makeTensor(shape);
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
            for (int c = 0; c < shape.channels; ++c) {
                const int slice = c / 4;
                const int layer = layers > 1 ? slice % 4 : 0;
                const int column = (layers > 1 ? slice / 4 : slice) * shape.width + x;
                const size_t row
                    = static_cast<size_t>(picture) * static_cast<size_t>(fx::matte::rowsPerPicture(shape.height)) + y;
                t.at(y, x, c) = texels[layerFloats * static_cast<size_t>(layer)
                    + (row * target.GetWidth() + column) * 4 + c % 4];
            }
    return t;
}

// A row-means pass has no layer of the model: the mean of each row of its input, read as the
// squeeze after it would read it (times the per-channel scale, plus the addend, where given).
ReferenceTensor rowMeans(
    const TensorShape& shape, const ReferenceTensor& in, const ReferenceTensor& scale, const ReferenceTensor& addend)
{
    ReferenceTensor t = makeTensor(shape);
    for (int y = 0; y < in.height; ++y)
        for (int c = 0; c < in.channels; ++c) {
            double sum = 0.0;
            for (int x = 0; x < in.width; ++x) {
                double v = in.at(y, x, c);
                if (!scale.values.empty())
                    v *= scale.at(0, 0, c);
                if (!addend.values.empty())
                    v += addend.at(y, x, c);
                sum += v;
            }
            t.at(y, 0, c) = static_cast<float>(sum / in.width);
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

using MatteNetworkGLTest = MatteGLTest;

TEST_F(MatteNetworkGLTest, EveryPassMatchesTheReferenceLayersItReplacesOnItsOwnInputs)
{
    // A frame from the oracle set, in a larger texture whose padding beyond the picture is loud.
    const OracleImage picture = loadOracleFrameBottomUp("messi5");
    ASSERT_FALSE(picture.pixels.empty());
    const int width = picture.width, height = picture.height;
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(static_cast<uint32_t>(width), static_cast<uint32_t>(height), picture.pixels.data(),
        static_cast<uint32_t>(width + 40), static_cast<uint32_t>(height + 24), {255, 0, 255, 255}));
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

    // The same passes one at a time, each output read back before a later pass reuses its target.
    const Network& network = fx::matte::personMatteNetwork();
    std::vector<ReferenceTensor> gpu(static_cast<size_t>(network.tensorCount));
    matte.DrawInputPass(input.handle(), width, height, maxU, maxV, quad);
    gpu[static_cast<size_t>(network.input)] = readBack(matte.TargetOf(network.input), network.tensors[network.input]);

    // The input pass against its CPU counterpart.
    const ReferenceTensor& in = gpu[static_cast<size_t>(network.input)];
    const ReferenceTensor expectedInput = referenceInput(picture.pixels, width, height, network.tensors[network.input]);
    float worstInput = 0.0f;
    for (size_t k = 0; k < in.values.size(); ++k)
        worstInput = std::max(worstInput, std::fabs(in.values[k] - expectedInput.values[k]));
    EXPECT_LE(worstInput, kInputTolerance);

    float worstRelative = 0.0f;
    const ReferenceTensor none;
    for (int i = 1; i < network.passCount; ++i) {
        const fx::matte::Pass& p = network.passes[i];
        matte.DrawPass(i, quad);
        const ReferenceTensor& actual = gpu[static_cast<size_t>(p.output)]
            = readBack(matte.TargetOf(p.output), network.tensors[p.output]);
        // The pass's layers in order; what they read from outside the pass is the GPU's.
        std::map<int, ReferenceTensor> inside;
        auto value = [&](int tensor) -> const ReferenceTensor& {
            if (tensor < 0)
                return none;
            const auto found = inside.find(tensor);
            return found != inside.end() ? found->second : gpu[static_cast<size_t>(tensor)];
        };
        for (int k = 0; k < p.layerCount; ++k) {
            const fx::matte::Layer& l = network.layers[network.passLayers[p.firstLayer + k]];
            inside[l.output] = runLayer(l, network.tensors[l.output], value(l.input), value(l.secondInput));
        }
        if (p.kind == fx::matte::PassKind::RowMeans)
            inside[p.output] = rowMeans(network.tensors[p.output], value(p.input), value(p.inputScale),
                value(p.inputAddend));
        const ReferenceTensor& expected = value(p.output);
        ASSERT_EQ(expected.values.size(), actual.values.size());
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
        const bool half = network.targets[network.tensorTargets[p.output]].halfFloat;
        EXPECT_LE(worst, (half ? kHalfFloatRelativeTolerance : kRelativeTolerance) * scale)
            << "pass " << i << " (" << network.layers[network.passLayers[p.firstLayer]].name << " ...): element "
            << worstAt << " is " << actual.values[worstAt] << ", the reference " << expected.values[worstAt];
    }
    std::printf("input pass: largest difference %.5f; passes: largest difference %.2e of the pass's range\n",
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
        const OracleImage doubled = doubledBottomUp(frame);
        hostlib::HostTexture input;
        ASSERT_TRUE(input.createRGBA8(static_cast<uint32_t>(doubled.width), static_cast<uint32_t>(doubled.height),
            doubled.pixels.data()));
        ASSERT_TRUE(matte.Run(input.handle(), doubled.width, doubled.height, 1.0f, 1.0f, quad));
        const ReferenceTensor ours = readBack(matte.TargetOf(network.output), network.tensors[network.output]);
        input.release();

        score.expectFrameAgrees(name, compareWithOracle(mask, ours.values));
    }
    score.expectPooledAgrees();

    matte.DeInitGL();
    quad.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Several pictures in one run: each comes out as the network run on it alone gives it (the
// same programs: exactly), so no pass reads across from one picture's tensors to another's
// (a convolution's padding, a squeeze's mean, a resize's edge); and a picture with an empty crop
// costs nothing.
TEST_F(MatteNetworkGLTest, ABatchGivesEachPictureWhatARunOfItAloneGives)
{
    const std::vector<fx::matte::PictureCrop> crops = {
        {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.5f, 0.5f}, {0.3f, 0.2f, 0.9f, 0.8f}};
    ffglex::FFGLScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    fx::matte::PersonMatteGL alone, batched(static_cast<int>(crops.size()));
    ASSERT_TRUE(alone.InitGL());
    ASSERT_TRUE(batched.InitGL());
    const Network& network = fx::matte::personMatteNetwork();
    const TensorShape& shape = network.tensors[network.output];
    const OracleImage doubled = doubledBottomUp(loadOracleImage("frames", "messi5", 3));
    ASSERT_FALSE(doubled.pixels.empty());
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(static_cast<uint32_t>(doubled.width), static_cast<uint32_t>(doubled.height),
        doubled.pixels.data()));

    std::vector<ReferenceTensor> each;
    for (const fx::matte::PictureCrop& crop : crops) {
        ASSERT_TRUE(alone.Run(input.handle(), doubled.width, doubled.height, 1.0f, 1.0f, quad, {crop}));
        each.push_back(readBack(alone.TargetOf(network.output), shape));
    }
    // The samples a run of the batch shades.
    GLuint query = 0;
    glGenQueries(1, &query);
    auto samplesOfRun = [&](const std::vector<fx::matte::PictureCrop>& run) {
        glBeginQuery(GL_SAMPLES_PASSED, query);
        const bool ran = batched.Run(input.handle(), doubled.width, doubled.height, 1.0f, 1.0f, quad, run);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        return ran ? samples : 0u;
    };
    auto expectPicturesAsAlone = [&](const char* what) {
        for (size_t i = 0; i < crops.size(); ++i) {
            const ReferenceTensor ours = readBack(batched.TargetOf(network.output), shape, static_cast<int>(i));
            float worst = 0.0f;
            for (size_t k = 0; k < ours.values.size(); ++k)
                worst = std::max(worst, std::fabs(ours.values[k] - each[i].values[k]));
            EXPECT_EQ(worst, 0.0f) << what << ", picture " << i;
        }
    };
    const GLuint everySample = samplesOfRun(crops);
    expectPicturesAsAlone("all three");
    // With the middle crop empty its picture draws nothing in any pass: its matte keeps what the
    // run before left, the others are as before, and a third fewer samples are shaded.
    std::vector<fx::matte::PictureCrop> middleEmpty = crops;
    middleEmpty[1] = {0.0f, 0.0f, 0.0f, 0.0f};
    const GLuint fewerSamples = samplesOfRun(middleEmpty);
    expectPicturesAsAlone("the middle one empty");
    EXPECT_EQ(fewerSamples * 3, everySample * 2);
    glDeleteQueries(1, &query);
    float apart = 0.0f;
    for (size_t k = 0; k < each[0].values.size(); ++k)
        apart = std::max(apart, std::fabs(each[0].values[k] - each[1].values[k]));
    EXPECT_GT(apart, 0.5f) << "the crops show different pictures";

    input.release();
    batched.DeInitGL();
    alone.DeInitGL();
    quad.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace qp::test
