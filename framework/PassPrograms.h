// The framework's pass programs. The field programs are compiled at GL initialisation in a
// fixed order; the reveal, blit and debris programs are built by the frame code on first use.
#pragma once

#include "debris/DebrisMaterial.h"
#include "framework/ProgramWarmUp.h"
#include "host/ffgl/FFGLTypes.h"
#include "host/ffgl/ffglex/FFGLShader.h"

namespace fx {

struct PassPrograms {
    ffglex::FFGLShader mask;
    ffglex::FFGLShader blur;
    ffglex::FFGLShader maskSmooth;
    ffglex::FFGLShader motion;
    ffglex::FFGLShader physics;
    // The springs of the bodies: cell sums, body names, one spring per body, spread around it.
    ffglex::FFGLShader bodyCells;
    ffglex::FFGLShader bodyLabels;
    ffglex::FFGLShader bodySpring;
    ffglex::FFGLShader bodySpread;
    ffglex::FFGLShader flowGradient;
    ffglex::FFGLShader inertiaSpread;
    ffglex::FFGLShader stabilise;
    ffglex::FFGLShader reveal;
    ffglex::FFGLShader blit;
    ffglex::FFGLShader debrisSimulation;
    ffglex::FFGLShader debrisRender[kDebrisShapeKinds];  // the composite, one per shape kind, on first use
    ffglex::FFGLShader debrisAtlas;
    ffglex::FFGLShader debrisPieces;
    ffglex::FFGLShader debrisBins;
    ffglex::FFGLShader debrisEmptyTiles;
    ffglex::FFGLShader probeCopy;  // test builds only
    ProgramWarmUp debrisWarmUp;
    ProgramWarmUp revealWarmUp;

    // Mask, blur, motion (when the motion field is on), physics, the four body passes, flow gradient,
    // stabilisation, mask smoothing,
    // inertia spread (when generic inertia is on). Stops at the first failure: FF_FAIL.
    FFResult compileAtInit(bool motionField, bool genericInertia);
    bool debrisReady() const;
    // Simulation, atlas, pieces, bins, empty tiles; on any failure all are released and false
    // returned. The composite follows per shape kind (compileDebrisShape).
    bool compileDebris();
    // The composite for one shape kind, unless already built; on failure every debris program
    // (other kinds included) is released and false returned.
    bool compileDebrisShape(int shapeKind);
    // The same a share a frame (ProgramWarmUp): Ready once every debris program and the composite
    // for this shape kind are linked; on a failure every debris program is released.
    Readiness debrisShare(int shapeKind);
    void releaseDebris();
    // The reveal program now (false when it does not compile), or a share a frame: Ready once it
    // is linked; after a failure it is released.
    bool compileReveal();
    Readiness revealShare();
    void releaseAll();
};

}  // namespace fx
