// The input-resolution history of the "stab" stage: the stabilised input (premultiplied
// colour under a temporally smoothed alpha) and the reveal field (where the picture moves).
#pragma once

#include "pipeline/PassDraw.h"
#include "pipeline/PingPong.h"

namespace fx {

struct StabilisationTargets {
    PingPongPair stabilised;  // GL_RGBA8
    PingPongPair reveal;      // GL_RGBA8: r motion history, g raw motion
    WarmUp stabilisedWarmUp{2};
    WarmUp revealWarmUp{2};
    int width = 0;  // size the pairs were last created for
    int height = 0;
    bool stabActive = false;    // the stage ran in the previous frame
    bool revealActive = false;  // motion was on in the previous stab stage
    bool revealProgramFailed = false;
    FirstDraws revealFirstDraws;  // the reveal pass drawn once on one pixel before it runs

    void Release()
    {
        stabilised.Release();
        reveal.Release();
        width = height = 0;
        stabActive = revealActive = false;
        revealProgramFailed = false;
        revealFirstDraws.Clear();
    }
};

}  // namespace fx
