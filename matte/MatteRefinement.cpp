/*
 * Turns the network's mattes into one steadied matte and a guided filter's model of it, in four
 * passes that each use the result of the one before: motion, steadying, fitting per window, and
 * the mean over windows. Motion and state are ping-pong pairs because they carry history from
 * frame to frame, while the fitted and final models are rebuilt on each run. Run needs a
 * successful Create before it.
 */
#include "matte/MatteRefinement.h"

#include "matte/CropPlacement.h"
#include "matte/MatteProgram.h"
#include "pipeline/PassDraw.h"
#include "shaders/EmbeddedShaders.h"

#include <string>

namespace fx::matte {
namespace {

constexpr const char* kBenchPassName = "matte-refine";
// The four programs share this name, so an injected fault already stops Create at the first of
// them, the motion program.
constexpr const char* kFaultName = "matte-refinement";

// std::to_string writes floats with six decimals, so kGuideEpsilon arrives as 0.001000 and a
// constant far below a millionth would arrive as zero. The visiting slot and the someone threshold
// come from CropPlacement.h, which keeps these shaders in step with the crop placement.
std::string constantsOf(int width, int height)
{
    return "#version 410 core\n#define MATTE_WIDTH " + std::to_string(width) + "\n#define MATTE_HEIGHT "
        + std::to_string(height) + "\n#define GUIDE_RADIUS " + std::to_string(kGuideRadius) + "\n#define GUIDE_EPSILON "
        + std::to_string(kGuideEpsilon) + "\n#define STILL_BELOW " + std::to_string(kStillBelow)
        + "\n#define MOVING_ABOVE " + std::to_string(kMovingAbove) + "\n#define MOTION_REACH "
        + std::to_string(kMotionReach) + "\n#define CONFIRMED_REACH " + std::to_string(kConfirmedReach)
        + "\n#define AGREED_WHERE_MOVED_ABOVE " + std::to_string(kAgreedWhereMovedAbove) + "\n#define AGREED_WITHIN "
        + std::to_string(kAgreedWithin) + "\n#define VISITING_SLOT " + std::to_string(kVisitingSlot)
        + "\n#define SOMEONE_FROM " + std::to_string(kSomeoneFrom) + "\n#define RETRY_BELOW " + std::to_string(kCropRetryBelow)
        + "\n";
}

float f(int v) { return static_cast<float>(v); }

}  // namespace

bool MatteRefinement::Create(int matteWidth, int matteHeight)
{
    Release();
    const std::string constants = constantsOf(matteWidth, matteHeight);
    // Both prefixes start with the constants because the version line has to come first in a
    // shader. The two passes that read the input picture get the picture helpers as well; the two
    // filter passes need only the window.
    const std::string window = constants + std::string(glsl::kMatteGuideWindow) + "\n";
    const std::string picture = constants + std::string(glsl::kMattePicture) + "\n";
    bool ok = compileMatteProgram(motionProgram_,
                  picture + std::string(glsl::kMatteGuideWindow) + "\n" + std::string(glsl::kMatteMotionFragment), kFaultName)
        && compileMatteProgram(steady_,
            picture + std::string(glsl::kMatteGuideWindow) + "\n" + std::string(glsl::kMatteSteadyFragment), kFaultName)
        && compileMatteProgram(coefficients_, window + std::string(glsl::kMatteGuideCoefficientsFragment), kFaultName)
        && compileMatteProgram(mean_, window + std::string(glsl::kMatteGuideMeanFragment), kFaultName);
    // Float targets: the model's weights and offset cancel each other over a flat picture.
    ok = ok && motion_.Create(matteWidth, matteHeight, GL_RGBA16F) && state_.Create(matteWidth, matteHeight, GL_RGBA32F)
        && fitted_.Create(matteWidth, matteHeight, GL_RGBA32F) && model_.Create(matteWidth, matteHeight, kModelFormat);
    // The chain stops at the first failure, so some programs or targets may already exist; Release
    // drops them, and IsReady then stays false.
    if (!ok) {
        Release();
        return false;
    }
    fresh_ = true;
    return true;
}

void MatteRefinement::Release()
{
    motionProgram_.FreeGLResources();
    steady_.FreeGLResources();
    coefficients_.FreeGLResources();
    mean_.FreeGLResources();
    motion_.Release();
    state_.Release();
    fitted_.Release();
    model_.Release();
    fresh_ = true;
}

void MatteRefinement::Run(GLuint mattes, GLuint crops, const MattePicture& picture, float hold, float motionFade, float confirmedFade,
    float trialFade, const ffglex::FFGLScreenQuad& quad)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const PassUniform maxUV = PassUniform::Vec2("maxUV", picture.maxU, picture.maxV);
    const PassUniform pictureSize = PassUniform::Vec2("pictureSize", f(picture.width), f(picture.height));
    // State has not been flipped yet, so previousState is the last frame's picture and steadied
    // matte, which this frame's picture is compared with.
    drawPass(kBenchPassName, motionProgram_, motion_.Next(), quad,
        {PassTexture{0, "inputTexture", picture.texture},
            PassTexture{1, "previousState", state_.Current().GetTextureID()},
            PassTexture{2, "previousMotion", motion_.Current().GetTextureID()}, PassTexture{3, "mattes", mattes},
            PassTexture{4, "pictureCrops", crops}},
        {maxUV, pictureSize, PassUniform::Float("fade", motionFade), PassUniform::Float("confirmedFade", confirmedFade),
            PassUniform::Float("trialFade", trialFade),
            PassUniform::Float("freshHistory", fresh_ ? 1.0f : 0.0f)});
    motion_.Flip();
    // Motion is flipped by now and state is not: this pass reads this frame's motion beside the
    // last frame's state. Moving either flip would pair the wrong frames.
    drawPass(kBenchPassName, steady_, state_.Next(), quad,
        {PassTexture{0, "inputTexture", picture.texture}, PassTexture{1, "mattes", mattes},
            PassTexture{2, "previousState", state_.Current().GetTextureID()},
            PassTexture{3, "motion", motion_.Current().GetTextureID()}},
        {maxUV, pictureSize, PassUniform::Float("hold", hold), PassUniform::Float("freshHistory", fresh_ ? 1.0f : 0.0f)});
    state_.Flip();
    // Cleared only after both passes that take freshHistory; any earlier, the steadying pass would
    // treat leftover texels as a real last frame.
    fresh_ = false;
    // Reads the state just flipped in, so the model is fitted to this frame's steadied matte and
    // picture colours.
    drawPass(
        kBenchPassName, coefficients_, fitted_, quad, {PassTexture{0, "state", state_.Current().GetTextureID()}}, {});
    drawPass(kBenchPassName, mean_, model_, quad, {PassTexture{0, "coefficients", fitted_.GetTextureID()}}, {});
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace fx::matte
