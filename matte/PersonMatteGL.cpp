#include "matte/PersonMatteGL.h"

#include "framework/FaultInjection.h"
#include "pipeline/PassDraw.h"
#include "shaders/EmbeddedShaders.h"

#include <algorithm>
#include <string>

namespace fx::matte {
namespace {

// What the benchmark build's pass clock calls every pass of the network: one reading in all.
constexpr const char* kBenchPassName = "matte";

// Texture units, the same in every matte program.
enum Unit : GLuint { kInputUnit, kWeightUnit, kScaleUnit, kAddendUnit, kCombineUnit };

bool compileMattePass(ffglex::FFGLShader& program, std::string_view body)
{
    // tensor.glsl opens with the version line and holds what every matte pass shares.
    std::string fragment = std::string(glsl::kMatteTensor) + "\n" + std::string(body);
    // Test builds: the real compile-failure path, for every matte program at once.
    if (faultInjected("pass-program", "matte"))
        fragment += "\n#error injected failure\n";
    return program.Compile(glsl::kPassVertex, fragment);
}

// Padding before the picture, in pixels, for SAME: the odd pixel goes after, as in TFLite.
int convolutionPadding(int in, int out, int kernel, int stride, Padding padding)
{
    return padding == Padding::Same ? std::max((out - 1) * stride + kernel - in, 0) / 2 : 0;
}
int transposedPadding(int in, int out, int kernel, int stride, Padding padding)
{
    return padding == Padding::Same ? std::max((in - 1) * stride + kernel - out, 0) / 2 : 0;
}

float f(int v) { return static_cast<float>(v); }
float code(Activation a) { return f(static_cast<int>(a)); }

}  // namespace

bool PersonMatteGL::InitGL()
{
    DeInitGL();
    const PackedWeights packed = packWeights(network_);
    placements_ = packed.layers;
    bool ok = compileMattePass(input_, glsl::kMatteInputFragment) && compileMattePass(conv_, glsl::kMatteConvFragment)
        && compileMattePass(channelwise_, glsl::kMatteChannelwiseFragment)
        && compileMattePass(transposedConv_, glsl::kMatteTransposedConvFragment)
        && compileMattePass(squeeze_, glsl::kMatteSqueezeFragment)
        && compileMattePass(elementwise_, glsl::kMatteElementwiseFragment) && weights_.Create(packed);
    if (ok) {
        targets_ = std::make_unique<ffglex::FFGLFBO[]>(static_cast<size_t>(network_.targetCount));
        for (int i = 0; ok && i < network_.targetCount; ++i) {
            const PooledTarget& t = network_.targets[i];
            ok = targets_[static_cast<size_t>(i)].Create(t.width, t.height, t.halfFloat ? GL_RGBA16F : GL_RGBA32F);
        }
    }
    if (!ok) {
        DeInitGL();
        return false;
    }
    targetCount_ = network_.targetCount;
    return true;
}

void PersonMatteGL::DeInitGL()
{
    for (ffglex::FFGLShader* program : {&input_, &conv_, &channelwise_, &transposedConv_, &squeeze_, &elementwise_})
        program->FreeGLResources();
    weights_.Release();
    if (targets_) {
        for (int i = 0; i < network_.targetCount; ++i)
            targets_[static_cast<size_t>(i)].Release();
    }
    targets_.reset();
    targetCount_ = 0;
}

const ffglex::FFGLFBO& PersonMatteGL::TargetOf(int tensor) const
{
    return targets_[static_cast<size_t>(network_.tensorTargets[tensor])];
}

GLuint PersonMatteGL::MatteTexture() const { return IsReady() ? TargetOf(network_.output).GetTextureID() : 0; }

bool PersonMatteGL::Run(
    GLuint inputTexture, int width, int height, float maxU, float maxV, const ffglex::FFGLScreenQuad& quad)
{
    if (!IsReady() || width < 1 || height < 1)
        return false;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    DrawInputPass(inputTexture, width, height, maxU, maxV, quad);
    for (int i = 1; i < network_.passCount; ++i)
        DrawPass(i, quad);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

void PersonMatteGL::DrawInputPass(
    GLuint inputTexture, int width, int height, float maxU, float maxV, const ffglex::FFGLScreenQuad& quad)
{
    const TensorShape& in = network_.tensors[network_.input];
    drawPass(kBenchPassName, input_, PassTarget(TargetOf(network_.input), in.width, in.height), quad,
        {PassTexture{0, "inputTexture", inputTexture}},
        {PassUniform::Vec2("maxUV", maxU, maxV), PassUniform::Vec2("pictureSize", f(width), f(height)),
            PassUniform::Vec2("outputSize", f(in.width), f(in.height))});
}

void PersonMatteGL::DrawPass(int index, const ffglex::FFGLScreenQuad& quad)
{
    const Pass& p = network_.passes[index];
    const TensorShape& in = network_.tensors[p.input];
    const TensorShape& out = network_.tensors[p.output];
    const TensorShape& combined = network_.tensors[p.combineWith >= 0 ? p.combineWith : p.output];
    auto texture = [this](int tensor) { return tensor >= 0 ? TargetOf(tensor).GetTextureID() : 0u; };
    const std::initializer_list<PassTexture> textures = {PassTexture{kInputUnit, "inputTensor", texture(p.input)},
        PassTexture{kWeightUnit, "weights", weights_.GetTextureID()},
        PassTexture{kScaleUnit, "scaleTensor", texture(p.inputScale)},
        PassTexture{kAddendUnit, "addendTensor", texture(p.inputAddend)},
        PassTexture{kCombineUnit, "combineTensor", texture(p.combineWith)}};
    const PassTarget target(TargetOf(p.output), out.width * slicesOf(out.channels), out.height);

    // What every pass sets; the main layer's uniforms follow per kind.
    const PassUniform outputSize = PassUniform::Vec2("outputSize", f(out.width), f(out.height));
    const PassUniform inputSize = PassUniform::Vec2("inputSize", f(in.width), f(in.height));
    const PassUniform inputSlices = PassUniform::Float("inputSlices", f(slicesOf(in.channels)));
    const PassUniform hasScale = PassUniform::Float("hasScale", p.inputScale >= 0 ? 1.0f : 0.0f);
    const PassUniform hasAddend = PassUniform::Float("hasAddend", p.inputAddend >= 0 ? 1.0f : 0.0f);
    const PassUniform combine = PassUniform::Float("combine", f(static_cast<int>(p.combine)));
    const PassUniform combineSize = PassUniform::Vec2("combineSize", f(combined.width), f(combined.height));
    const PassUniform combineActivation = PassUniform::Float("combineActivation", code(p.combineActivation));
    const PassUniform activation = PassUniform::Float("activation", code(p.mainActivation));
    if (p.kind == PassKind::Elementwise) {
        drawPass(kBenchPassName, elementwise_, target, quad, textures,
            {outputSize, activation, combine, combineSize, combineActivation});
        return;
    }
    const Layer& m = network_.layers[p.main];
    const LayerWeightPlacement& placement = placements_[static_cast<size_t>(p.main)];
    const PassUniform kernelSize = PassUniform::Vec2("kernelSize", f(m.kernelWidth), f(m.kernelHeight));
    const PassUniform stride = PassUniform::Vec2("stride", f(m.strideX), f(m.strideY));
    const PassUniform weightBase = PassUniform::Float("weightBase", f(placement.weightBase));
    const PassUniform biasBase = PassUniform::Float("biasBase", f(placement.biasBase));
    const PassUniform convolutionPad = PassUniform::Vec2("padBefore",
        f(convolutionPadding(in.width, out.width, m.kernelWidth, m.strideX, m.padding)),
        f(convolutionPadding(in.height, out.height, m.kernelHeight, m.strideY, m.padding)));
    // A pointwise stage's weights, or -1 for none.
    auto stageBase
        = [this](int layer) { return f(layer >= 0 ? placements_[static_cast<size_t>(layer)].weightBase : -1); };
    auto stageBias
        = [this](int layer) { return f(layer >= 0 ? placements_[static_cast<size_t>(layer)].biasBase : -1); };
    switch (p.kind) {
    case PassKind::Convolution:
        drawPass(kBenchPassName, conv_, target, quad, textures,
            {outputSize, inputSize, inputSlices, hasScale, hasAddend, kernelSize, stride, convolutionPad, weightBase,
                biasBase, activation, combine, combineSize, combineActivation});
        break;
    case PassKind::Depthwise:
    case PassKind::Resize:
        drawPass(kBenchPassName, channelwise_, target, quad, textures,
            {outputSize, inputSize, inputSlices, PassUniform::Float("resize", p.kind == PassKind::Resize ? 1.0f : 0.0f),
                kernelSize, stride, convolutionPad, weightBase, biasBase,
                PassUniform::Float("alignCorners", m.alignCorners ? 1.0f : 0.0f),
                PassUniform::Float("halfPixelCenters", m.halfPixelCenters ? 1.0f : 0.0f), activation,
                PassUniform::Float("pointwiseBase", stageBase(p.pointwise[0])),
                PassUniform::Float("pointwiseBiasBase", stageBias(p.pointwise[0])),
                PassUniform::Float("pointwiseActivation", code(p.pointwiseActivation[0])), combine, combineSize,
                combineActivation});
        break;
    case PassKind::TransposedConvolution:
        drawPass(kBenchPassName, transposedConv_, target, quad, textures,
            {outputSize, inputSize, inputSlices, kernelSize, stride,
                PassUniform::Vec2("padBefore",
                    f(transposedPadding(in.width, out.width, m.kernelWidth, m.strideX, m.padding)),
                    f(transposedPadding(in.height, out.height, m.kernelHeight, m.strideY, m.padding))),
                weightBase, biasBase, activation, combine, combineSize, combineActivation});
        break;
    case PassKind::Squeeze: {
        const int firstOutputs = p.pointwise[0] >= 0 ? network_.layers[p.pointwise[0]].biasCount : 0;
        drawPass(kBenchPassName, squeeze_, target, quad, textures,
            {outputSize, inputSize, inputSlices, hasScale, hasAddend, activation,
                PassUniform::Float("firstBase", stageBase(p.pointwise[0])),
                PassUniform::Float("firstBiasBase", stageBias(p.pointwise[0])),
                PassUniform::Float("firstSlices", f(slicesOf(firstOutputs))),
                PassUniform::Float("firstActivation", code(p.pointwiseActivation[0])),
                PassUniform::Float("secondBase", stageBase(p.pointwise[1])),
                PassUniform::Float("secondBiasBase", stageBias(p.pointwise[1])),
                PassUniform::Float("secondActivation", code(p.pointwiseActivation[1])), combine, combineSize,
                combineActivation});
        break;
    }
    case PassKind::Input:
    case PassKind::Elementwise:
        break;
    }
}

}  // namespace fx::matte
