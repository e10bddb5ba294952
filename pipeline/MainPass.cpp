// The main pass runs the effect program once over a full-screen quad with every field bound:
// into the pooled debris canvas when debris is on (the debris composite then produces the
// picture), else at a reduced render scale into a pooled target that the output blit
// stretches over the host viewport, else straight into the host framebuffer.
#include "debris/DebrisMaterial.h"
#include "framework/FXBase.h"
#include "host/ffgl/ffglex/Scoped.h"
#include "pipeline/PassDraw.h"
#include "shaders/EmbeddedShaders.h"

#include <optional>

namespace {

// Texture units of the main program's samplers.
constexpr GLuint kInputUnit = 0;
constexpr GLuint kMaskFieldUnit = 1;
constexpr GLuint kHostInputUnit = 2;
constexpr GLuint kMotionFieldUnit = 3;
constexpr GLuint kPhysFieldUnit = 5;
constexpr GLuint kRevealFieldUnit = 6;
constexpr GLuint kPersonMatteUnit = 14;
constexpr GLuint kInertiaFieldUnit = 15;

void clearBoundTarget(int width, int height)
{
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

}  // namespace

bool FXBase::BlitProgramReady()
{
    if (!programs_.blit.IsReady() && !blitProgramFailed_)
        blitProgramFailed_ = !programs_.blit.Compile(fx::glsl::kPassVertex, fx::glsl::kBlitFragment);
    return programs_.blit.IsReady();
}

bool FXBase::ScaledTargetReady(const fx::FrameContext& frame)
{
    if (BlitProgramReady() &&
        fx::acquireSharedTarget(scaledTarget_, frame.renderSize.width, frame.renderSize.height)) {
        scaledWidth_ = frame.renderSize.width;
        scaledHeight_ = frame.renderSize.height;
        return true;
    }
    scaledWidth_ = scaledHeight_ = 0;
    return false;
}

fx::MainTarget FXBase::RunMainPass(const fx::FrameContext& frame)
{
    fx::MainTarget target = fx::MainTarget::HostFramebuffer;
    std::optional<ffglex::ScopedFBOBinding> offscreen;
    const bool debrisReady = !frame.ownFirstDrawsOnly && frame.materialOption != fx::kMaterialNone &&
                             frame.debrisAmount > 0.001f &&
                             PrepareDebris(frame.renderSize.width, frame.renderSize.height, frame.viewport[2],
                                           frame.viewport[3], frame.materialOption);
    if (debrisReady && !debrisFirstDraws_.Done() && !firstUseWaits_) {
        // Its passes drawn once each, one a frame, before it takes over: the composite into the
        // host's framebuffer, whose every pixel this frame's picture then covers.
        {
            fx::ScopedFirstDraws firstDraw(debrisFirstDraws_);
            RunDebrisStep(frame);
        }
        glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
    } else if (debrisReady) {
        target = fx::MainTarget::DebrisCanvas;
        offscreen.emplace(debrisCanvas_->target.GetGLID());
        clearBoundTarget(debrisCanvasWidth_, debrisCanvasHeight_);
    } else if (frame.BelowFullScale() && ScaledTargetReady(frame)) {
        target = fx::MainTarget::ScaledTarget;
        offscreen.emplace(scaledTarget_->target.GetGLID());
        clearBoundTarget(scaledWidth_, scaledHeight_);
    }

    const float beatClock = barClock_.advance(GetBarPhase());
    if (frame.ownFirstDrawsOnly) {
        // A pass each: the program the frames will draw with, and the general one, which draws
        // while a new variant links.
        const fx::MainDraw draw = MainProgramsForFrame(false, true);
        if (DrawMainProgram(draw.variant ? *draw.variant : MainShader(), frame, target, beatClock, false) &&
            draw.variant)
            mainVariants_.NoteHeldFirstDrawn();
        DrawMainProgram(MainShader(), frame, target, beatClock, false);
        return target;
    }
    const fx::MainDraw draw = MainProgramsForFrame(fx::firstDrawCount() == frame.firstDrawsBefore);
    if (draw.onePixel)
        DrawMainProgram(*draw.onePixel, frame, target, beatClock, true);
    else if (draw.generalOnOnePixel)
        DrawMainProgram(MainShader(), frame, target, beatClock, true);
    DrawMainProgram(draw.variant ? *draw.variant : MainShader(), frame, target, beatClock, false);
    return target;
}

bool FXBase::DrawMainProgram(ffglex::FFGLShader& program, const fx::FrameContext& frame, fx::MainTarget target,
                             float beatClock, bool onePixel)
{
    ffglex::ScopedShaderBinding shader(program.GetGLID());
    fx::ScopedTextureUnits units;
    units.Bind(kInputUnit, frame.currentInput);
    program.Set("inputTexture", static_cast<int>(kInputUnit));
    program.Set("maxUV", frame.maxU, frame.maxV);
    program.Set("fieldTexel", frame.FieldTexelX(), frame.FieldTexelY());
    if (target == fx::MainTarget::ScaledTarget)
        program.Set("resolution", static_cast<float>(scaledWidth_), static_cast<float>(scaledHeight_));
    else if (target == fx::MainTarget::DebrisCanvas)
        program.Set("resolution", static_cast<float>(debrisCanvasWidth_), static_cast<float>(debrisCanvasHeight_));
    units.Bind(kMaskFieldUnit, fields_.mask.Current().GetTextureID());
    program.Set("maskField", static_cast<int>(kMaskFieldUnit));
    if (!finalMixParam_.empty()) {
        // The effect's final mix gives back the host's own picture, not the stabilised one.
        units.Bind(kHostInputUnit, frame.input.Handle);
        program.Set("fxHostInput", static_cast<int>(kHostInputUnit));
        program.Set("fxMixLater", static_cast<float>(frame.MixPlace(target)));
    }
    // Bound (to a texture that reads as no subject when there is no matte) so the sampler never
    // shares unit 0 with the input.
    units.Bind(kPersonMatteUnit, frame.personMatteBinding);
    program.Set("personMatte", static_cast<int>(kPersonMatteUnit));
    program.Set("beatClock", beatClock);
    if (motionFieldOn_) {
        units.Bind(kMotionFieldUnit, fields_.motion.Current().GetTextureID());
        program.Set("motionField", static_cast<int>(kMotionFieldUnit));
    }
    units.Bind(kPhysFieldUnit, fields_.physics.CurrentPhysics().GetTextureID());
    program.Set("physField", static_cast<int>(kPhysFieldUnit));
    if (genericInertiaOn_) {
        const bool spread = frame.bigFrame;
        if (spread) {
            units.Bind(kInertiaFieldUnit, fields_.physics.InertiaSpread().GetTextureID());
            program.Set("inertiaField", static_cast<int>(kInertiaFieldUnit));
        }
        program.Set("fxInertiaPre", spread ? 1.0f : 0.0f);
    }
    if (motionRevealOn_ && stab_.reveal.Current().GetGLID() != 0) {
        units.Bind(kRevealFieldUnit, stab_.reveal.Current().GetTextureID());
        program.Set("revealField", static_cast<int>(kRevealFieldUnit));
    }

    if (onePixel) {
        // The frame's own draw covers this pixel next.
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glViewport(viewport[0], viewport[1], 1, 1);
        fx::countFirstDraw();
        ScreenQuad().Draw();
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        return true;
    }
    if (!fx::passAdmitted())
        return false;
    BeforeDraw();
    ScreenQuad().Draw();
    AfterDraw();
    return true;
}

void FXBase::RunOutputBlit(const fx::FrameContext& frame, fx::MainTarget target)
{
    if (target != fx::MainTarget::ScaledTarget)
        return;
    glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
    ffglex::ScopedShaderBinding shader(programs_.blit.GetGLID());
    fx::ScopedTextureUnits units;
    units.Bind(0, scaledTarget_->target.GetTextureID());
    programs_.blit.Set("src", 0);
    const bool mixHere = frame.MixPlace(target) == fx::FinalMixPlace::OutputBlit;
    programs_.blit.Set("mixAmount", mixHere ? frame.finalMix : 1.0f);
    if (mixHere) {
        units.Bind(1, frame.input.Handle);
        programs_.blit.Set("hostInput", 1);
        programs_.blit.Set("maxUV", frame.maxU, frame.maxV);
    }
    if (fx::passAdmitted())
        ScreenQuad().Draw();
}
