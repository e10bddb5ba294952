#include "matte/PersonMatteGL.h"

#include "framework/FaultInjection.h"
#include "host/ffgl/ffglex/Scoped.h"
#include "pipeline/PassDraw.h"
#include "shaders/EmbeddedShaders.h"

#include <algorithm>
#include <string>

namespace fx::matte {
namespace {

// What the benchmark build's pass clock calls every pass of the network: one reading in all.
constexpr const char* kBenchPassName = "matte";

// Texture units, the same in every matte program.
enum Unit : GLuint { kInputUnit, kScaleUnit, kAddendUnit, kCombineUnit };
// The uniform-block binding point of the weights' window.
constexpr GLuint kWeightBlockBinding = 0;

std::string_view shaderOf(PassKind kind)
{
    switch (kind) {
    case PassKind::Input:
        return glsl::kMatteInputFragment;
    case PassKind::Convolution:
        return glsl::kMatteConvFragment;
    case PassKind::Depthwise:
    case PassKind::Resize:
        return glsl::kMatteChannelwiseFragment;
    case PassKind::TransposedConvolution:
        return glsl::kMatteTransposedConvFragment;
    case PassKind::Squeeze:
        return glsl::kMatteSqueezeFragment;
    case PassKind::Elementwise:
        return glsl::kMatteElementwiseFragment;
    }
    return {};
}

bool compileMattePass(ffglex::FFGLShader& program, const PassProgram& pass, int weightWindowTexels)
{
    // The pass's constants come before tensor.glsl, which reads them.
    std::string fragment = "#version 410 core\n#define WEIGHT_WINDOW_TEXELS " + std::to_string(weightWindowTexels)
        + "\n" + std::string(pass.defines) + std::string(glsl::kMatteTensor) + "\n" + std::string(shaderOf(pass.kind));
    // Test builds: the real compile-failure path, for every matte program at once.
    if (faultInjected("pass-program", "matte"))
        fragment += "\n#error injected failure\n";
    if (!program.Compile(glsl::kPassVertex, fragment))
        return false;
    // Programs that read no weights have no such block.
    const GLuint block = glGetUniformBlockIndex(program.GetGLID(), "PassWeights");
    if (block != GL_INVALID_INDEX)
        glUniformBlockBinding(program.GetGLID(), block, kWeightBlockBinding);
    return true;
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

}  // namespace

bool PersonMatteGL::InitGL()
{
    DeInitGL();
    const PackedWeights packed = packWeights(network_);
    placements_ = packed.layers;
    programs_ = std::make_unique<ffglex::FFGLShader[]>(static_cast<size_t>(network_.programCount));
    bool ok = weights_.Create(network_, packed);
    for (int i = 0; ok && i < network_.programCount; ++i)
        ok = compileMattePass(programs_[static_cast<size_t>(i)], network_.programs[i], weights_.WindowTexels());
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
    if (programs_) {
        for (int i = 0; i < network_.programCount; ++i)
            programs_[static_cast<size_t>(i)].FreeGLResources();
    }
    programs_.reset();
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
    ffglex::FFGLShader& program = programs_[static_cast<size_t>(network_.passes[0].program)];
    drawPass(kBenchPassName, program, PassTarget(TargetOf(network_.input), in.width, in.height), quad,
        {PassTexture{0, "inputTexture", inputTexture}},
        {PassUniform::Vec2("maxUV", maxU, maxV), PassUniform::Vec2("pictureSize", f(width), f(height)),
            PassUniform::Vec2("outputSize", f(in.width), f(in.height))});
}

void PersonMatteGL::DrawPass(int index, const ffglex::FFGLScreenQuad& quad)
{
    const Pass& p = network_.passes[index];
    const TensorShape& in = network_.tensors[p.input];
    const TensorShape& out = network_.tensors[p.output];
    ffglex::FFGLShader& program = programs_[static_cast<size_t>(p.program)];
    auto texture = [this](int tensor) { return tensor >= 0 ? TargetOf(tensor).GetTextureID() : 0u; };
    const std::initializer_list<PassTexture> textures = {PassTexture{kInputUnit, "inputTensor", texture(p.input)},
        PassTexture{kScaleUnit, "scaleTensor", texture(p.inputScale)},
        PassTexture{kAddendUnit, "addendTensor", texture(p.inputAddend)},
        PassTexture{kCombineUnit, "combineTensor", texture(p.combineWith)}};
    const PassTarget target(TargetOf(p.output), out.width * slicesOf(out.channels), out.height);
    const PassUniform outputSize = PassUniform::Vec2("outputSize", f(out.width), f(out.height));
    if (p.kind == PassKind::Elementwise) {
        drawPass(kBenchPassName, program, target, quad, textures, {outputSize});
        return;
    }

    // The main layer's sizes, options and weights; a pointwise stage's weights, or -1.
    const int windowStart = weights_.WindowStart(index);
    const ffglex::ScopedUniformBufferRange weightWindow(kWeightBlockBinding, weights_.GetGLID(),
        static_cast<GLintptr>(windowStart) * 16, static_cast<GLsizeiptr>(weights_.WindowTexels()) * 16);
    const Layer& m = network_.layers[p.main];
    const LayerWeightPlacement& placement = placements_[static_cast<size_t>(p.main)];
    auto stageBase
        = [this](int layer) { return f(layer >= 0 ? placements_[static_cast<size_t>(layer)].weightBase : -1); };
    auto stageBias
        = [this](int layer) { return f(layer >= 0 ? placements_[static_cast<size_t>(layer)].biasBase : -1); };
    const bool transposed = p.kind == PassKind::TransposedConvolution;
    const int padX = transposed ? transposedPadding(in.width, out.width, m.kernelWidth, m.strideX, m.padding)
                                : convolutionPadding(in.width, out.width, m.kernelWidth, m.strideX, m.padding);
    const int padY = transposed ? transposedPadding(in.height, out.height, m.kernelHeight, m.strideY, m.padding)
                                : convolutionPadding(in.height, out.height, m.kernelHeight, m.strideY, m.padding);
    const int firstOutputs = p.pointwise[0] >= 0 ? network_.layers[p.pointwise[0]].biasCount : 0;
    // Every program reads the uniforms it declares; the others are not there to set.
    drawPass(kBenchPassName, program, target, quad, textures,
        {outputSize, PassUniform::Vec2("inputSize", f(in.width), f(in.height)),
            PassUniform::Float("inputSlices", f(slicesOf(in.channels))),
            PassUniform::Vec2("kernelSize", f(m.kernelWidth), f(m.kernelHeight)),
            PassUniform::Vec2("stride", f(m.strideX), f(m.strideY)), PassUniform::Vec2("padBefore", f(padX), f(padY)),
            PassUniform::Float("weightBase", f(placement.weightBase)),
            PassUniform::Float("biasBase", f(placement.biasBase)),
            PassUniform::Float("weightWindowStart", f(windowStart)),
            PassUniform::Float("alignCorners", m.alignCorners ? 1.0f : 0.0f),
            PassUniform::Float("halfPixelCenters", m.halfPixelCenters ? 1.0f : 0.0f),
            PassUniform::Float("pointwiseBase", stageBase(p.pointwise[0])),
            PassUniform::Float("pointwiseBiasBase", stageBias(p.pointwise[0])),
            PassUniform::Float("firstBase", stageBase(p.pointwise[0])),
            PassUniform::Float("firstBiasBase", stageBias(p.pointwise[0])),
            PassUniform::Float("firstSlices", f(slicesOf(firstOutputs))),
            PassUniform::Float("secondBase", stageBase(p.pointwise[1])),
            PassUniform::Float("secondBiasBase", stageBias(p.pointwise[1]))});
}

}  // namespace fx::matte
