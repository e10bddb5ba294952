/*
 * Builds the network's GL resources and draws its passes for a batch of pictures. BeginInitGL
 * packs the weights, makes the pooled targets and queues the programs; CompileShare or
 * CompileAllNow then links them and ties their weight blocks to one binding point, after which Run
 * will draw. A run uploads or takes a crops texture, draws the input pass, then the others in list
 * order, each reading tensors that earlier passes left in the targets. A failure while making or
 * compiling goes through DeInitGL, so the object falls back to holding nothing.
 */
#include "matte/PersonMatteGL.h"

#include "matte/MatteProgram.h"
#include "host/ffgl/ffglex/Scoped.h"
#include "pipeline/PassDraw.h"
#include "shaders/EmbeddedShaders.h"

#include <algorithm>
#include <string>
#include <utility>

namespace fx::matte {
namespace {

// What the benchmark build's pass clock calls every pass of the network: one reading in all.
constexpr const char* kBenchPassName = "matte";

// Texture units, the same in every matte program.
enum Unit : GLuint { kInputUnit, kScaleUnit, kAddendUnit, kCombineUnit, kCropsUnit };
// The uniform-block binding point of the weights' window.
constexpr GLuint kWeightBlockBinding = 0;

// Depthwise and Resize share one shader, told apart by the pass's defines. The empty view at the
// end is reached only by a value outside the enum.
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
    case PassKind::RowMeans:
        return glsl::kMatteRowMeansFragment;
    }
    return {};
}

// Joins the source in the order GLSL needs: the version line first, then the constants, the shared
// tensor code and the kind's own shader. Only the input pass gets the picture code, since it alone
// reads the picture instead of a tensor.
std::string mattePassText(const PassProgram& pass, int weightWindowTexels)
{
    // The pass's constants come before tensor.glsl, which reads them.
    std::string fragment = "#version 410 core\n#define WEIGHT_WINDOW_TEXELS " + std::to_string(weightWindowTexels)
        + "\n#define SQUEEZE_ROWS_PER_PICTURE " + std::to_string(kSqueezeRowsPerPicture)
        + "\n#define MIN_ROWS_PER_PICTURE " + std::to_string(kMinRowsPerPicture) + "\n"
        + std::string(pass.defines) + std::string(glsl::kMatteTensor) + "\n"
        + (pass.kind == PassKind::Input ? std::string(glsl::kMattePicture) + "\n" : std::string())
        + std::string(shaderOf(pass.kind));
    // Test builds: the real compile-failure path, for every network program at once.
    return matteFragmentText(std::move(fragment), "matte");
}

float f(int v) { return static_cast<float>(v); }

}  // namespace

// Several tensors take turns in one target, so its height must suit the most demanding of them,
// which need not be the tallest alone once a batch is stacked.
int PersonMatteGL::rowsForBatch(int target) const
{
    // Room for every tensor the target holds, each with its pictures as far apart as it keeps them.
    int rows = network_.targets[target].height;
    for (int i = 0; i < network_.tensorCount; ++i)
        if (network_.tensorTargets[i] == target) {
            const int height = network_.tensors[i].height;
            // The last picture needs only its own height, not a full step. For example, a tensor
            // 10 rows high kept 12 rows apart needs 12 · 3 + 10 = 46 rows for a batch of 4.
            rows = std::max(rows, rowsPerPicture(height) * (batch_ - 1) + height);
        }
    return rows;
}

bool PersonMatteGL::InitGL() { return BeginInitGL() && CompileAllNow() == Readiness::Ready; }

bool PersonMatteGL::BeginInitGL()
{
    // Starting from nothing lets this be called again on an object that is already made, without
    // leaking what it held.
    DeInitGL();
    const PackedWeights packed = packWeights(network_);
    // Kept after the upload because DrawPass looks up each layer's weight and bias position here.
    placements_ = packed.layers;
    programs_ = std::make_unique<ffglex::FFGLShader[]>(static_cast<size_t>(network_.programCount));
    // The crops texture has kMaxBatch rows whatever the batch, since UploadCrops writes that many
    // each time.
    bool ok = weights_.Create(network_, packed) && givenCrops_.Create(1, kMaxBatch, GL_RGBA32F);
    if (ok) {
        targets_ = std::make_unique<TensorTarget[]>(static_cast<size_t>(network_.targetCount));
        for (int i = 0; ok && i < network_.targetCount; ++i) {
            const PooledTarget& t = network_.targets[i];
            ok = targets_[static_cast<size_t>(i)].Create(
                t.width, rowsForBatch(i), t.layers, t.halfFloat ? GL_RGBA16F : GL_RGBA32F);
        }
    }
    if (!ok) {
        DeInitGL();
        return false;
    }
    // Every pass draws nothing for a picture with an empty crop.
    const std::string vertex = matteVertexText("#define PICTURE_CROPS 1\n");
    const int windowTexels = weights_.WindowTexels();
    // The compile text is built only when the queue gets to it, after this function has returned,
    // so the lambda holds a pointer into the network's table and a copy of the window size, not
    // the loop's index.
    for (int i = 0; i < network_.programCount; ++i)
        warmUp_.Queue(programs_[static_cast<size_t>(i)], vertex,
            [pass = &network_.programs[i], windowTexels] { return mattePassText(*pass, windowTexels); });
    // Set last, because IsMade tests it: until here the compile steps and Run refuse to work on a
    // half-made object.
    targetCount_ = network_.targetCount;
    return true;
}

// Meant to be called once a frame until it says Ready. The frame that links the last program also
// binds the weight blocks; later calls return early. After a failure nothing is made any more, so
// further calls say Failed until BeginInitGL runs again.
Readiness PersonMatteGL::CompileShare()
{
    if (!IsMade())
        return Readiness::Failed;
    if (programsLinked_)
        return Readiness::Ready;
    const Readiness progress = warmUp_.CompileShare();
    if (progress == Readiness::Failed)
        DeInitGL();
    if (progress == Readiness::Ready)
        BindWeightBlocks();
    return progress;
}

// Can take over after any number of CompileShare calls, since both draw on the same queue; with
// everything linked already it does nothing.
Readiness PersonMatteGL::CompileAllNow()
{
    if (!IsMade())
        return Readiness::Failed;
    if (!programsLinked_) {
        if (!warmUp_.CompileAllNow()) {
            DeInitGL();
            return Readiness::Failed;
        }
        BindWeightBlocks();
    }
    return Readiness::Ready;
}

// Needs linked programs, as a block's index exists only after linking. The binding point is then
// part of each program's state, so DrawPass has only to bind a range of the buffer there. Setting
// programsLinked_ at the end is what lets IsReady become true.
void PersonMatteGL::BindWeightBlocks()
{
    // Programs that read no weights have no such block.
    for (int i = 0; i < network_.programCount; ++i) {
        const GLuint program = programs_[static_cast<size_t>(i)].GetGLID();
        const GLuint block = glGetUniformBlockIndex(program, "PassWeights");
        if (block != GL_INVALID_INDEX)
            glUniformBlockBinding(program, block, kWeightBlockBinding);
    }
    programsLinked_ = true;
}

// Works from any state, including a half-finished BeginInitGL or a second call: the arrays are
// tested for null before use.
void PersonMatteGL::DeInitGL()
{
    if (programs_) {
        for (int i = 0; i < network_.programCount; ++i)
            programs_[static_cast<size_t>(i)].FreeGLResources();
    }
    programs_.reset();
    weights_.Release();
    givenCrops_.Release();
    cropsTexture_ = 0;
    if (targets_) {
        // Counts by the network's number and not targetCount_, which is still 0 when BeginInitGL
        // fails partway; otherwise the targets made so far would be skipped.
        for (int i = 0; i < network_.targetCount; ++i)
            targets_[static_cast<size_t>(i)].Release();
    }
    targets_.reset();
    targetCount_ = 0;
    warmUp_.Clear();
    programsLinked_ = false;
}

// The targets must be made and the tensor must have one: a tensor that lives only inside a pass
// has index -1, which is no valid place in the array.
const TensorTarget& PersonMatteGL::TargetOf(int tensor) const
{
    return targets_[static_cast<size_t>(network_.tensorTargets[tensor])];
}

GLuint PersonMatteGL::MatteTexture() const { return IsReady() ? TargetOf(network_.output).GetTextureID() : 0; }

GLuint PersonMatteGL::UploadCrops(const std::vector<PictureCrop>& crops)
{
    // The whole picture where crops has no entry.
    PictureCrop each[kMaxBatch];
    // Entries beyond kMaxBatch are dropped, and missing ones keep PictureCrop's defaults. With 3
    // crops given, rows 0 to 2 hold them and rows 3 to 15 hold (0, 0, 1, 1).
    std::copy_n(crops.begin(), std::min<size_t>(crops.size(), kMaxBatch), each);
    const ffglex::ScopedTextureBinding bound(GL_TEXTURE_2D, givenCrops_.GetTextureID());
    // Reads the array as one run of floats, four to a texel, which holds only while PictureCrop is
    // exactly four floats in this order.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, kMaxBatch, GL_RGBA, GL_FLOAT, &each[0].left);
    return givenCrops_.GetTextureID();
}

bool PersonMatteGL::Run(GLuint inputTexture, int width, int height, float maxU, float maxV,
    const ffglex::FFGLScreenQuad& quad, const std::vector<PictureCrop>& crops)
{
    // Readiness is tested before the upload, so no crops are written to a texture that has not
    // been made.
    return IsReady() && Run(inputTexture, width, height, maxU, maxV, quad, UploadCrops(crops));
}

bool PersonMatteGL::Run(GLuint inputTexture, int width, int height, float maxU, float maxV,
    const ffglex::FFGLScreenQuad& quad, GLuint cropsTexture)
{
    if (!IsReady() || width < 1 || height < 1)
        return false;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The input pass must come first: it fills the input tensor and records the crops texture that
    // each DrawPass binds. The rest keep the list's order, because a pooled target is overwritten
    // once its tensor is no longer needed.
    DrawInputPass(inputTexture, width, height, maxU, maxV, quad, cropsTexture);
    for (int i = 1; i < network_.passCount; ++i)
        DrawPass(i, quad);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

void PersonMatteGL::DrawInputPass(GLuint inputTexture, int width, int height, float maxU, float maxV,
    const ffglex::FFGLScreenQuad& quad, const std::vector<PictureCrop>& crops)
{
    DrawInputPass(inputTexture, width, height, maxU, maxV, quad, UploadCrops(crops));
}

void PersonMatteGL::DrawInputPass(GLuint inputTexture, int width, int height, float maxU, float maxV,
    const ffglex::FFGLScreenQuad& quad, GLuint cropsTexture)
{
    const TensorShape& in = network_.tensors[network_.input];
    ffglex::FFGLShader& program = programs_[static_cast<size_t>(network_.passes[0].program)];
    // The later passes of the run read the same crops.
    cropsTexture_ = cropsTexture;
    // One draw covers the batch, a copy for each picture, spaced by the same rowsPerPicture that
    // rowsForBatch sized the target with. If the two differed, copies could land outside it.
    drawPass(kBenchPassName, program,
        PassTarget(TargetOf(network_.input).GetGLID(), in.width, in.height).Copies(batch_, rowsPerPicture(in.height)), quad,
        {PassTexture{0, "inputTexture", inputTexture}, PassTexture{kCropsUnit, "pictureCrops", cropsTexture}},
        {PassUniform::Vec2("maxUV", maxU, maxV), PassUniform::Vec2("pictureSize", f(width), f(height))});
}

// Draws one pass after the input pass, for the whole batch. The first pointwise stage's bases are
// handed over under two sets of names, pointwise and first, so that a shader may declare either;
// the second stage has only one.
void PersonMatteGL::DrawPass(int index, const ffglex::FFGLScreenQuad& quad)
{
    // The pass's sizes are constants of its program; what is left to hand over is which tensors
    // and which weights it reads.
    const Pass& p = network_.passes[index];
    const TensorShape& out = network_.tensors[p.output];
    ffglex::FFGLShader& program = programs_[static_cast<size_t>(p.program)];
    // An absent tensor (-1) becomes texture 0 on its unit, which keeps the list the same length
    // for every pass and never asks TargetOf for it. The texture target is passed along because a
    // layered target is a texture array.
    auto tensor = [this](GLuint unit, const char* sampler, int tensorIndex) {
        if (tensorIndex < 0)
            return PassTexture{unit, sampler, 0u};
        const TensorTarget& holder = TargetOf(tensorIndex);
        return PassTexture{unit, sampler, holder.GetTextureID(), holder.GetTextureTarget()};
    };
    // The named list keeps its elements alive until the function ends, so either draw below can
    // use it.
    const std::initializer_list<PassTexture> textures = {tensor(kInputUnit, "inputTensor", p.input),
        tensor(kScaleUnit, "scaleTensor", p.inputScale), tensor(kAddendUnit, "addendTensor", p.inputAddend),
        tensor(kCombineUnit, "combineTensor", p.combineWith), PassTexture{kCropsUnit, "pictureCrops", cropsTexture_}};
    // Slices side by side, as many to a texel column as the target has layers; the pictures of a
    // batch one copy each, in one draw.
    const TensorTarget& written = TargetOf(p.output);
    // Rounds up, so a partly filled last column still gets drawn: 6 slices take (6 + 3) / 4 = 2
    // columns in a target of four layers, and 6 columns in a target of one.
    const int columns = (slicesOf(out.channels) + written.GetLayers() - 1) / written.GetLayers();
    const PassTarget target
        = PassTarget(written.GetGLID(), out.width * columns, out.height).Copies(batch_, rowsPerPicture(out.height));
    // An elementwise pass has no weights, so it leaves before a window is bound.
    if (p.kind == PassKind::Elementwise) {
        drawPass(kBenchPassName, program, target, quad, textures, {});
        return;
    }

    // The main layer's weights and each pointwise stage's, as texel indices (-1 for none).
    const int windowStart = weights_.WindowStart(index);
    // Offsets and sizes are in bytes, 16 to a texel of four floats: a window starting at texel 256
    // begins at byte 4096. GL accepts only offsets that are multiples of its uniform buffer
    // alignment, so WindowStart has to give such texels. The binding must last through the draw at
    // the end.
    const ffglex::ScopedUniformBufferRange weightWindow(kWeightBlockBinding, weights_.GetGLID(),
        static_cast<GLintptr>(windowStart) * 16, static_cast<GLsizeiptr>(weights_.WindowTexels()) * 16);
    // Texel indices travel as floats, which hold whole numbers exactly up to 16,777,216.
    auto weightBase
        = [this](int layer) { return f(layer >= 0 ? placements_[static_cast<size_t>(layer)].weightBase : -1); };
    auto biasBase
        = [this](int layer) { return f(layer >= 0 ? placements_[static_cast<size_t>(layer)].biasBase : -1); };
    // Every program reads the uniforms it declares; the others are not there to set.
    drawPass(kBenchPassName, program, target, quad, textures,
        {PassUniform::Float("weightWindowStart", f(windowStart)), PassUniform::Float("weightBase", weightBase(p.main)),
            PassUniform::Float("biasBase", biasBase(p.main)),
            PassUniform::Float("pointwiseBase", weightBase(p.pointwise[0])),
            PassUniform::Float("pointwiseBiasBase", biasBase(p.pointwise[0])),
            PassUniform::Float("firstBase", weightBase(p.pointwise[0])),
            PassUniform::Float("firstBiasBase", biasBase(p.pointwise[0])),
            PassUniform::Float("secondBase", weightBase(p.pointwise[1])),
            PassUniform::Float("secondBiasBase", biasBase(p.pointwise[1]))});
}

}  // namespace fx::matte
