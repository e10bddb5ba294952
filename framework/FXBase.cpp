#include "framework/FXBase.h"

#include "diagnostics/PassTimer.h"

FXBase::FXBase() = default;

FXBase::~FXBase() = default;

FFResult FXBase::Init() { return programs_.compileAtInit(motionFieldOn_, genericInertiaOn_); }

void FXBase::Clean()
{
    programs_.releaseAll();
    fields_.Release();
    stab_.Release();
    fx::releaseSharedTarget(scaledTarget_);
    fx::releaseSharedTarget(debrisCanvas_);
    scaledWidth_ = scaledHeight_ = 0;
    debrisCanvasWidth_ = debrisCanvasHeight_ = 0;
    blitProgramFailed_ = false;
    debris_.Release();
    debrisTiles_.Release();
    fx::matte::releasePersonMatte(personMatte_);
    debrisProgramsFailed_ = false;
    perfLog_.ReleaseQueries();
    fx::processPassTimer().ReleaseCurrentContext();
}
