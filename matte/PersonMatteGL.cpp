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

float activationCode(Activation a)
{
    return a == Activation::Relu6 ? 2.0f : a == Activation::Relu ? 1.0f : 0.0f;
}

float f(int v) { return static_cast<float>(v); }

}  // namespace

bool PersonMatteGL::InitGL()
{
    DeInitGL();
    const PackedWeights packed = packWeights(network_);
    placements_ = packed.layers;
    bool ok = compileMattePass(input_, glsl::kMatteInputFragment) && compileMattePass(conv_, glsl::kMatteConvFragment) &&
              compileMattePass(depthwise_, glsl::kMatteDepthwiseFragment) &&
              compileMattePass(transposedConv_, glsl::kMatteTransposedConvFragment) &&
              compileMattePass(pointwise_, glsl::kMattePointwiseFragment) &&
              compileMattePass(mean_, glsl::kMatteMeanFragment) && compileMattePass(binary_, glsl::kMatteBinaryFragment) &&
              compileMattePass(resize_, glsl::kMatteResizeFragment) && weights_.Create(packed);
    if (ok) {
        tensors_ = std::make_unique<ffglex::FFGLFBO[]>(static_cast<size_t>(network_.tensorCount));
        for (int i = 0; ok && i < network_.tensorCount; ++i) {
            const TensorShape& t = network_.tensors[i];
            ok = tensors_[static_cast<size_t>(i)].Create(t.width * slicesOf(t.channels), t.height, GL_RGBA32F);
        }
    }
    if (!ok) {
        DeInitGL();
        return false;
    }
    tensorCount_ = network_.tensorCount;
    return true;
}

void PersonMatteGL::DeInitGL()
{
    for (ffglex::FFGLShader* program :
         {&input_, &conv_, &depthwise_, &transposedConv_, &pointwise_, &mean_, &binary_, &resize_})
        program->FreeGLResources();
    weights_.Release();
    if (tensors_) {
        for (int i = 0; i < network_.tensorCount; ++i)
            tensors_[static_cast<size_t>(i)].Release();
    }
    tensors_.reset();
    tensorCount_ = 0;
}

GLuint PersonMatteGL::MatteTexture() const
{
    return IsReady() ? TensorTarget(network_.output).GetTextureID() : 0;
}

bool PersonMatteGL::Run(GLuint inputTexture, int width, int height, float maxU, float maxV,
                        const ffglex::FFGLScreenQuad& quad)
{
    if (!IsReady() || width < 1 || height < 1)
        return false;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const TensorShape& in = network_.tensors[network_.input];
    drawPass(kBenchPassName, input_, TensorTarget(network_.input), quad, {PassTexture{0, "inputTexture", inputTexture}},
             {PassUniform::Vec2("maxUV", maxU, maxV), PassUniform::Vec2("pictureSize", f(width), f(height)),
              PassUniform::Vec2("outputSize", f(in.width), f(in.height))});
    for (int i = 0; i < network_.layerCount; ++i)
        RunLayer(i, quad);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

void PersonMatteGL::RunLayer(int index, const ffglex::FFGLScreenQuad& quad)
{
    const Layer& l = network_.layers[index];
    const TensorShape& in = network_.tensors[l.input];
    const TensorShape& out = network_.tensors[l.output];
    const LayerWeightPlacement& placement = placements_[static_cast<size_t>(index)];
    const ffglex::FFGLFBO& target = TensorTarget(l.output);
    const GLuint input = TensorTarget(l.input).GetTextureID();
    const GLuint weights = weights_.GetTextureID();
    const PassUniform outputSize = PassUniform::Vec2("outputSize", f(out.width), f(out.height));
    const PassUniform inputSize = PassUniform::Vec2("inputSize", f(in.width), f(in.height));
    const PassUniform kernelSize = PassUniform::Vec2("kernelSize", f(l.kernelWidth), f(l.kernelHeight));
    const PassUniform stride = PassUniform::Vec2("stride", f(l.strideX), f(l.strideY));
    const PassUniform weightBase = PassUniform::Float("weightBase", f(placement.weightBase));
    const PassUniform biasBase = PassUniform::Float("biasBase", f(placement.biasBase));
    const PassUniform activation = PassUniform::Float("activation", activationCode(l.activation));
    switch (l.op) {
        case LayerOp::Conv2D:
        case LayerOp::DepthwiseConv2D: {
            const PassUniform pad = PassUniform::Vec2(
                "padBefore", f(convolutionPadding(in.width, out.width, l.kernelWidth, l.strideX, l.padding)),
                f(convolutionPadding(in.height, out.height, l.kernelHeight, l.strideY, l.padding)));
            ffglex::FFGLShader& program = l.op == LayerOp::Conv2D ? conv_ : depthwise_;
            drawPass(kBenchPassName, program, target, quad,
                     {PassTexture{0, "inputTensor", input}, PassTexture{1, "weights", weights}},
                     {outputSize, inputSize, PassUniform::Float("inputSlices", f(slicesOf(in.channels))), kernelSize,
                      stride, pad, weightBase, biasBase, activation});
            break;
        }
        case LayerOp::TransposeConv2DBias: {
            const PassUniform pad = PassUniform::Vec2(
                "padBefore", f(transposedPadding(in.width, out.width, l.kernelWidth, l.strideX, l.padding)),
                f(transposedPadding(in.height, out.height, l.kernelHeight, l.strideY, l.padding)));
            drawPass(kBenchPassName, transposedConv_, target, quad,
                     {PassTexture{0, "inputTensor", input}, PassTexture{1, "weights", weights}},
                     {outputSize, inputSize, PassUniform::Float("inputSlices", f(slicesOf(in.channels))), kernelSize,
                      stride, pad, weightBase, biasBase});
            break;
        }
        case LayerOp::HardSwish:
        case LayerOp::Relu:
        case LayerOp::Logistic: {
            const float operation = l.op == LayerOp::HardSwish ? 0.0f : l.op == LayerOp::Relu ? 1.0f : 2.0f;
            drawPass(kBenchPassName, pointwise_, target, quad, {PassTexture{0, "inputTensor", input}},
                     {outputSize, PassUniform::Float("operation", operation)});
            break;
        }
        case LayerOp::GlobalMean:
            drawPass(kBenchPassName, mean_, target, quad, {PassTexture{0, "inputTensor", input}}, {outputSize, inputSize});
            break;
        case LayerOp::Mul:
        case LayerOp::Add: {
            const TensorShape& second = network_.tensors[l.secondInput];
            drawPass(kBenchPassName, binary_, target, quad,
                     {PassTexture{0, "inputTensor", input},
                      PassTexture{1, "secondTensor", TensorTarget(l.secondInput).GetTextureID()}},
                     {outputSize, PassUniform::Vec2("secondSize", f(second.width), f(second.height)),
                      PassUniform::Float("operation", l.op == LayerOp::Mul ? 0.0f : 1.0f), activation});
            break;
        }
        case LayerOp::ResizeBilinear:
            drawPass(kBenchPassName, resize_, target, quad, {PassTexture{0, "inputTensor", input}},
                     {outputSize, inputSize, PassUniform::Float("alignCorners", l.alignCorners ? 1.0f : 0.0f),
                      PassUniform::Float("halfPixelCenters", l.halfPixelCenters ? 1.0f : 0.0f)});
            break;
    }
}

}  // namespace fx::matte
