// The "stab" stage. A keyed subject's alpha flickers from frame to frame: the stabilisation
// pass smooths it over time and its result replaces the host input for every later pass.
// With "Motion_Mode" on, the reveal pass keeps a full-resolution history of what moves, which
// the main wrapper uses to confine the effect to the moving parts.
#include "framework/FXBase.h"
#include "pipeline/PassDraw.h"
#include "pipeline/TemporalRates.h"
#include "shaders/EmbeddedShaders.h"

#include <algorithm>

bool FXBase::MotionRevealOn() const
{
    return motionRevealOn_ && ParamValueOr("Motion_Mode", 0.0f) > 0.5f && ParamValueOr("Motion", 1.0f) > 0.001f;
}

void FXBase::RunStabStage(fx::FrameContext& frame)
{
    fx::StabilisationTargets& stab = stab_;
    const bool motionOn = MotionRevealOn();
    const bool personScope = !FindParam("Scope") || ParamValueOr("Scope", 0.0f) >= 0.5f;

    // Which passes run, and which histories restart because their feature comes back on.
    bool revealWanted = false;
    if (personScope && frame.edgeSmooth > 0.001f) {
        if (!stab.stabActive) {
            stab.stabilisedWarmUp.Restart();
            stab.revealWarmUp.Restart();
        }
        revealWanted = motionOn;
    } else if (motionOn) {
        if (!stab.stabActive) {
            stab.stabilisedWarmUp.Restart();
            stab.revealWarmUp.Restart();
        }
        revealWanted = true;
    } else {
        stab.stabActive = false;
        stab.revealActive = false;
        return;
    }
    // The reveal is made on its first use, after the instance's own first draws.
    if (frame.ownFirstDrawsOnly)
        revealWanted = false;
    if (revealWanted && !stab.revealActive)
        stab.revealWarmUp.Restart();
    stab.stabActive = true;
    stab.revealActive = revealWanted;

    // Targets at input resolution, brought down with the render scale.
    int width = std::max(1, static_cast<int>(frame.input.HardwareWidth));
    int height = std::max(1, static_cast<int>(frame.input.HardwareHeight));
    if (frame.renderScale < 0.999f) {
        width = std::min(width, frame.renderSize.width);
        height = std::min(height, frame.renderSize.height);
    }
    if (width != stab.width || height != stab.height || !stab.stabilised.Exists()) {
        stab.reveal.Release();
        stab.width = stab.height = 0;
        if (stab.stabilised.Create(width, height, GL_RGBA8)) {
            stab.width = width;
            stab.height = height;
        }
        stab.stabilisedWarmUp.Restart();
        stab.revealWarmUp.Restart();
    }
    // The reveal program: made a share a frame (or at once for offline renderers), its pass then
    // drawn once on one pixel; until then the field reads as no motion and the frame goes on.
    fx::Readiness revealProgram = fx::Readiness::Failed;
    if (revealWanted && !stab.revealProgramFailed) {
        if (firstUseWaits_)
            revealProgram = programs_.compileReveal() ? fx::Readiness::Ready : fx::Readiness::Failed;
        else
            revealProgram = programs_.revealShare();
        stab.revealProgramFailed = revealProgram == fx::Readiness::Failed;
    }
    if (stab.revealProgramFailed)
        stab.reveal.Release();  // the main pass then binds no field
    if (!stab.stabilised.Exists())
        return;  // this frame reads the host input; the next one tries again
    // Made with the first frame that wants it, cleared, so that the main pass never samples the
    // field unbound and its program meets the field's real format from the start.
    if (revealWanted && !stab.revealProgramFailed && !stab.reveal.Exists()) {
        if (stab.reveal.Create(width, height, GL_RGBA8))
            fx::clearTargets({&stab.reveal.targets[0], &stab.reveal.targets[1]});
        stab.revealWarmUp.Restart();
    }
    const bool revealReady = revealProgram == fx::Readiness::Ready && stab.reveal.Exists();

    const ffglex::FFGLScreenQuad& quad = ScreenQuad();
    const float dt = fieldDeltaTime_.step;  // the previous frame's step: the update comes later
    fx::drawPass("stabilise", programs_.stabilise, stab.stabilised.Next(), quad,
                 {fx::PassTexture{0, "inputTexture", frame.input.Handle},
                  fx::PassTexture{1, "prevTex", stab.stabilised.Current().GetTextureID()}},
                 {fx::PassUniform::Float("amin", fx::alphaFollowRate(frame.edgeSmooth, dt)),
                  fx::PassUniform::Float("warm", stab.stabilisedWarmUp.WarmUniform())});
    stab.stabilised.Flip();
    stab.stabilisedWarmUp.Consume();
    frame.currentInput = stab.stabilised.Current().GetTextureID();

    if (!revealReady)
        return;
    auto drawReveal = [&] {
        const float warm = stab.revealWarmUp.counter < 1 && stab.stabilisedWarmUp.counter < 1 ? 1.0f : 0.0f;
        fx::drawPass("reveal", programs_.reveal, stab.reveal.Next(), quad,
                     {fx::PassTexture{0, "curTex", stab.stabilised.Current().GetTextureID()},
                      fx::PassTexture{1, "prevTex", stab.stabilised.Next().GetTextureID()},
                      fx::PassTexture{2, "histTex", stab.reveal.Current().GetTextureID()}},
                     {fx::PassUniform::Float("thr", 0.14f - 0.11f * ParamValueOr("Motion_Sens", 0.6f)),
                      fx::PassUniform::Float("decay", fx::decayPerStep(ParamValueOr("Motion_Decay", 0.92f), dt)),
                      fx::PassUniform::Float("warm", warm)});
    };
    if (!stab.revealFirstDraws.Done() && !firstUseWaits_) {
        // One pixel of the member the next frame writes whole: the current one still reads as no motion.
        fx::ScopedFirstDraws firstDraw(stab.revealFirstDraws);
        drawReveal();
        return;
    }
    drawReveal();
    stab.reveal.Flip();
    stab.revealWarmUp.Consume();
    frame.revealDrawn = true;
}
