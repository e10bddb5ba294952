/*
 * Brings up and tears down the GL side of an effect instance. Init compiles the pass programs,
 * reads the environment switches and then prepares the main program's variant for the parameters
 * as they stand. Clean releases the GPU resources and resets the bookkeeping that describes them.
 */
#include "framework/FXBase.h"

#include "diagnostics/PassTimer.h"
#include "framework/Environment.h"

FXBase::FXBase() = default;

FXBase::~FXBase() = default;

FFResult FXBase::Init()
{
    if (programs_.compileAtInit(motionFieldOn_, genericInertiaOn_) != FF_SUCCESS)
        return FF_FAIL;
    // Ready before the first frame, so that a fresh instance never waits for it. A failure is
    // no failure of the instance: the general program draws instead.
    generalMainOnly_ = fx::environmentVariableExists("FX_GENERAL_MAIN");
    firstUseWaits_ = fx::environmentVariableExists("FX_FIRST_USE_WAITS");
    if (!generalMainOnly_)
        mainVariants_.Attach(MainShader().GetGLID());
    // Key 0 means that no switch is off, so there is no variant to prepare.
    if (const fx::VariantKey off = MainSwitchesOff(); !generalMainOnly_ && off != 0)
        mainVariants_.CompileNow(off, MainVertexText(), [this](fx::VariantKey key) { return MainVariantText(key); });
    return FF_SUCCESS;
}

void FXBase::Clean()
{
    programs_.releaseAll();
    mainVariants_.Release();
    fields_.Release();
    stab_.Release();
    fx::releaseSharedTarget(scaledTarget_);
    fx::releaseSharedTarget(debrisCanvas_);
    scaledWidth_ = scaledHeight_ = 0;
    debrisCanvasWidth_ = debrisCanvasHeight_ = 0;
    // Failure flags and first-draw records are cleared with the resources, so that nothing learned
    // in this context carries over to the next.
    blitProgramFailed_ = false;
    debris_.Release();
    debrisTiles_.Release();
    fx::matte::releasePersonMatte(personMatte_);
    matteRefinement_.Release();
    matteRefinementFirstDraws_.Clear();
    cropPlacementFirstDraws_.Clear();
    noPersonMatte_.Release();
    cropPlacement_.Release();
    debrisProgramsFailed_ = false;
    debrisFirstDraws_.Clear();
    ownFirstDraws_.Clear();
    debrisShapeDrawn_ = -1;
    perfLog_.ReleaseQueries();
    fx::processPassTimer().ReleaseCurrentContext();
}
