// The frame driver: the host's input becomes the picture in the host's framebuffer through
// eight stages, always entered in the same order:
//   stab    alpha stabilisation and motion reveal (at input resolution)
//   fields  mask, motion and physics fields (at 480 × fh)
//   hist, pre, state   no passes; entered so that their timing slots exist
//   main    the effect program with every field bound
//   blit    the reduced-scale picture stretched over the host viewport
//   debris  particles composited over the effect image
#include "diagnostics/BenchStageClock.h"
#include "diagnostics/PassTimer.h"
#include "framework/FXBase.h"
#include "framework/FaultInjection.h"
#include "framework/WarmUpReport.h"
#include "pipeline/PassDraw.h"
#include "pipeline/TemporalRates.h"
#include "pipeline/TestProbe.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

void restoreViewport(const fx::FrameContext& frame)
{
    glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
}

}  // namespace

void FXBase::EnterStage(fx::Stage stage)
{
    fx::processPassTimer().Bracket(static_cast<int>(stage));
    fx::benchStageClockBracket(static_cast<int>(stage));
}

FFResult FXBase::Render(const ProcessOpenGLStruct& frame)
{
    if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0])
        return FF_FAIL;

    if constexpr (fx::kTestProbesEnabled)
        fx::takeWarmUpCounts();  // the "warmUp" probe counts this frame's alone
    fx::FrameContext ctx;
    ctx.firstDrawsBefore = fx::firstDrawCount();
    ctx.input = *frame.inputTextures[0];
    ctx.maxU = static_cast<float>(ctx.input.Width) / static_cast<float>(std::max(1u, ctx.input.HardwareWidth));
    ctx.maxV = static_cast<float>(ctx.input.Height) / static_cast<float>(std::max(1u, ctx.input.HardwareHeight));
    const FFGLViewportStruct& hostViewport = GetViewport();
    ctx.fieldHeight = fx::fieldHeight(static_cast<int>(hostViewport.width), static_cast<int>(hostViewport.height));
    if (!fields_.Allocate(fx::kFieldWidth, ctx.fieldHeight, motionFieldOn_, genericInertiaOn_, fieldDeltaTime_))
        return FF_FAIL;

    ctx.maskMode = ParamValueOr("Mask_Source", 0.0f);
    if (std::lround(ctx.maskMode) == fx::kMaskSourcePersonMatte)
        ctx.maskMode = fx::kMaskModePersonMatte;
    else
        maskSourceBeforeMatte_ = ctx.maskMode;
    if (FindParam("Scope") && ParamValueOr("Scope", 0.0f) < 0.5f)
        ctx.maskMode = fx::kMaskModeFullFrame;
    ctx.lumaKey = ParamValueOr("Luma_Key", 0.12f);
    ctx.inertia = ParamValueOr("Inertia", 1.0f);

    glGetIntegerv(GL_VIEWPORT, ctx.viewport);
    perfLog_.StartFrame();
    ctx.renderScale = fx::renderScale(ParamValueOr("Render_Scale", 0.0f), ctx.viewport[2], ctx.viewport[3]);
    ctx.renderSize = fx::renderSize(ctx.viewport[2], ctx.viewport[3], ctx.renderScale);
    ctx.bigFrame = fx::isBigFrame(genericInertiaOn_, ctx.renderSize);

    // llvmpipe makes a program's machine code at its first draw: an instance's first frame that
    // drew all of its passes would hold the host for a second or more.
    ctx.ownFirstDrawsOnly = !firstUseWaits_ && !ownFirstDraws_.Done() && BlitProgramReady();
    std::optional<fx::ScopedFirstDraws> ownFirstDraw;
    if (ctx.ownFirstDrawsOnly)
        ownFirstDraw.emplace(ownFirstDraws_);

    EnterStage(fx::Stage::Stab);
    ctx.edgeSmooth = ParamValueOr("Edge_Smooth", 0.8f);
    ctx.currentInput = ctx.input.Handle;
    RunStabStage(ctx);

    EnterStage(fx::Stage::Fields);
    if (ctx.maskMode == fx::kMaskModePersonMatte) {
        ctx.personMatte = ctx.ownFirstDrawsOnly ? 0 : RunPersonMatte(ctx);
        if (ctx.personMatte == 0)
            ctx.maskMode = MaskModeWithoutMatte();
    }
    if (ctx.personMatte == 0) {
        matteRefinement_.Restart();
        cropPlacement_.Restart();
        cropVisits_.Restart();
    }
    ctx.personMatteBinding = ctx.personMatte != 0 ? ctx.personMatte : NoPersonMatte();
    RunFieldsStage(ctx);
    restoreViewport(ctx);
    AfterFields();

    EnterStage(fx::Stage::Hist);
    EnterStage(fx::Stage::Pre);
    EnterStage(fx::Stage::State);

    EnterStage(fx::Stage::Main);
    ctx.debrisAmount = ParamValueOr("Debris", 0.0f);
    ctx.materialOption = std::lround(ParamValueOr("Material", 0.0f));
    ctx.finalMix = finalMixParam_.empty() ? 1.0f : ParamValueOr(finalMixParam_, 1.0f);
    const fx::MainTarget target = RunMainPass(ctx);

    EnterStage(fx::Stage::Blit);
    RunOutputBlit(ctx, target);
    if (ctx.ownFirstDrawsOnly) {
        ownFirstDraw.reset();
        DrawHostInput(ctx);
        if (ownFirstDraws_.Done())
            EndOwnFirstDraws();
    }

    EnterStage(fx::Stage::Debris);
    if (target == fx::MainTarget::DebrisCanvas)
        RunDebrisStep(ctx);

    if constexpr (fx::kTestProbesEnabled)
        if (fx::probeRequested() == "warmUp")
            fx::writeWarmUpProbe((ctx.personMatte != 0 ? fx::kPersonMatteDrawn : 0.0f)
                                 + (target == fx::MainTarget::DebrisCanvas ? fx::kDebrisDrawn : 0.0f)
                                 + (ctx.revealDrawn ? fx::kRevealDrawn : 0.0f)
                                 + (ctx.ownFirstDrawsOnly ? fx::kOwnFirstDrawsFrame : 0.0f));
    if constexpr (fx::kTestProbesEnabled)
        fx::copyProbedTarget(fx::probeRequested(), fields_, stab_, debris_,
                             debrisCanvas_ ? &debrisCanvas_->target : nullptr, cropPlacement_.CropsTarget(), programs_,
                             ScreenQuad());

    fx::processPassTimer().Report();
    perfLog_.EndFrame(ctx.viewport[2], ctx.viewport[3], ctx.renderScale);
    return FF_SUCCESS;
}

void FXBase::RunFieldsStage(const fx::FrameContext& frame)
{
    RunMaskPasses(frame);
    if (motionFieldOn_)
        RunMotionPass(frame);
    // Passes before this point use the previous frame's step; the physics passes the new one.
    fieldDeltaTime_.update(GetHostTime());
    fields_.physics.Run(programs_, ScreenQuad(), fields_.mask.Current().GetTextureID(), frame, fieldDeltaTime_.step);
}
