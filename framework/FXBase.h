// The effect framework: one object per effect slot. A concrete effect adds its own
// parameters and calls Configure with its fragment shader; FXBase turns that shader into
// the main program, adds the standard parameters and owns every GPU resource of the
// multi-pass pipeline, created at InitGL or on first use and released at DeInitGL.
#pragma once

#include "debris/DebrisState.h"
#include "debris/DebrisTiles.h"
#include "diagnostics/ProcessPerfLog.h"
#include "framework/FrameClock.h"
#include "framework/MainSwitches.h"
#include "framework/MainVariants.h"
#include "framework/PassPrograms.h"
#include "framework/StandardParams.h"
#include "host/ffgl/ffglqs/Effect.h"
#include "matte/CropPlacement.h"
#include "matte/MatteRefinement.h"
#include "matte/SharedPersonMatte.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameContext.h"
#include "pipeline/SharedTargetPool.h"
#include "pipeline/StabilisationTargets.h"

#include <string>

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

protected:
    // Names the effect's own parameter that blends its finished picture with the input (0 the
    // input, 1 the effect). The framework applies it last, after its relighting and to the
    // debris composite too, so that 0 gives the input back whatever else is on. Before Configure.
    void DeclareFinalMix(const std::string& parameterName) { finalMixParam_ = parameterName; }
    // Called once, at the end of the concrete effect's constructor, after its own parameters.
    // effectSwitches: the effect's own features that the main program can leave out while
    // they are off (at most kMaxEffectSwitches; see MainSwitches).
    void Configure(const std::string& effectSource, bool studio3D, int defaultDebrisPreset, int maskDefaults,
                   const std::vector<fx::EffectSwitch>& effectSwitches = {});

    // Hooks for concrete effects; empty here.
    virtual void BeforeDraw() {}
    virtual void AfterDraw() {}
    virtual void AfterFields() {}

    // SDK hooks: GL initialisation, the frame driver, clean-up.
    FFResult Init() override;
    FFResult Render(const ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // Configuration, written once by Configure.
    int defaultDebrisPreset_ = 0;
    bool motionFieldOn_ = false;
    bool motionRevealOn_ = false;  // the framework's motion parameters are present
    bool genericInertiaOn_ = false;
    std::string finalMixParam_;  // empty: the effect has no final mix

private:
    void DeclareMainSwitches(bool studio3D, const std::vector<fx::EffectSwitch>& effectSwitches);
    // Frame stages (pipeline/): each runs its passes or nothing.
    void EnterStage(fx::Stage stage);
    void RunStabStage(fx::FrameContext& frame);
    void RunFieldsStage(const fx::FrameContext& frame);
    // The person matte of this frame's input (matte/) as its guided model (personMatteAt), or 0
    // when it cannot be made or is not whole yet: it is made a share a frame, and its passes
    // drawn once each, one a frame, before it takes over.
    GLuint RunPersonMatte(const fx::FrameContext& frame);
    // The mask mode of a frame whose matte is not there: the mask source used before it was
    // chosen, or no subject.
    float MaskModeWithoutMatte() const;
    GLuint NoPersonMatte();
    void RunMaskPasses(const fx::FrameContext& frame);
    void RunMotionPass(const fx::FrameContext& frame);
    fx::MainTarget RunMainPass(const fx::FrameContext& frame);
    // One draw of the main program into the bound target, every field bound; on the viewport's
    // first pixel alone for a program's first draw.
    // False when the instance's first frames left it for another frame.
    bool DrawMainProgram(ffglex::FFGLShader& program, const fx::FrameContext& frame, fx::MainTarget target,
                         float beatClock, bool onePixel);
    // The main programs for this frame's switches, with this frame's standard uniforms: the
    // variant for the switches that are off once it is linked and drawn once, else the general
    // program. `firstDrawAllowed`: no other program had its first draw in this frame.
    // `ownFirstFrame`: one of the instance's first frames (MainVariants::ForOwnFirstFrame).
    fx::MainDraw MainProgramsForFrame(bool firstDrawAllowed, bool ownFirstFrame = false);
    fx::VariantKey MainSwitchesOff() const;
    std::string MainVariantText(fx::VariantKey off) const;
    void RunOutputBlit(const fx::FrameContext& frame, fx::MainTarget target);
    bool BlitProgramReady();
    bool ScaledTargetReady(const fx::FrameContext& frame);
    // The instance's first frames (ownFirstDrawsOnly): the host's input drawn back unchanged, as
    // "Mix" 0 gives it, and once every pass has had its first draw the fields made again, so
    // that the effect's first frame starts from nothing as it would without them.
    void DrawHostInput(const fx::FrameContext& frame);
    void EndOwnFirstDraws();
    // Debris (debris/): the canvas, programs and state ready for a frame of width × height.
    // The composite covers the host viewport, viewWidth × viewHeight.
    bool PrepareDebris(int width, int height, int viewWidth, int viewHeight, long materialOption);
    void RunDebrisStep(const fx::FrameContext& frame);
    // "Motion_Mode" on "Motion" with "Motion" above 0.001, when the framework owns those controls.
    bool MotionRevealOn() const;

    fx::PassPrograms programs_;
    fx::MainSwitches mainSwitches_;
    fx::MainVariants mainVariants_;
    bool generalMainOnly_ = false;  // "FX_GENERAL_MAIN", read at GL initialisation
    // "FX_FIRST_USE_WAITS", read at GL initialisation: a feature's first frame makes all it needs
    // and draws with it (offline renderers), instead of a share a frame while frames go on.
    bool firstUseWaits_ = false;
    fx::FieldTargets fields_;
    fx::StabilisationTargets stab_;
    fx::FieldDeltaTime fieldDeltaTime_;
    fx::BarClock barClock_;

    fx::SharedTargetSlot scaledTarget_ = nullptr;
    fx::SharedTargetSlot debrisCanvas_ = nullptr;
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
    int debrisCanvasWidth_ = 0;
    int debrisCanvasHeight_ = 0;
    bool blitProgramFailed_ = false;
    fx::DebrisState debris_;
    fx::matte::PersonMatteSlot personMatte_ = nullptr;  // shared by the instances on a context
    fx::matte::MatteRefinement matteRefinement_;        // this instance's own, of its own picture
    fx::FirstDraws matteRefinementFirstDraws_;
    fx::FirstDraws cropPlacementFirstDraws_;  // its pass without findings, before the network's
    ffglex::FFGLFBO noPersonMatte_;  // the model's format, reading as no subject (FrameContext)
    float maskSourceBeforeMatte_ = -1.0f;  // the last "Mask_Source" other than the matte; -1 none
    fx::matte::CropPlacement cropPlacement_;            // where the network looks in that picture
    fx::matte::VisitSchedule cropVisits_;
    fx::DebrisTiles debrisTiles_;
    bool debrisProgramsFailed_ = false;
    fx::FirstDraws debrisFirstDraws_;  // the debris step's passes drawn once so far
    fx::FirstDraws ownFirstDraws_;     // the instance's own passes and main programs, likewise
    int debrisShapeDrawn_ = -1;        // the shape kind whose composite they include

    // The opt-in performance log (diagnostics/); off, it costs one clock read per frame.
    fx::PerformanceLog perfLog_{fx::processPerfLogSwitch(), fx::glTimestampQueries()};
};
