// Per-frame values the frame driver computes on entry and hands to every stage.
#pragma once

#include <cstdint>

#include "host/ffgl/FFGLTypes.h"
#include "pipeline/FrameGeometry.h"

#include <GL/glew.h>

namespace fx {

// The eight stages, always entered in this order (their index is the timing slot).
enum class Stage : int { Stab, Fields, Hist, Pre, State, Main, Blit, Debris };
constexpr int kStageCount = 8;

enum class MainTarget { HostFramebuffer, ScaledTarget, DebrisCanvas };

// Where the effect's final mix with the host's input is done; the main program's "fxMixLater"
// takes the index.
enum class FinalMixPlace : int { MainPass, OutputBlit, DebrisComposite };

// The mask passes' modes. "Mask_Source" is the option index for the first two; "Full Frame"
// takes 2, so the third option, "Person Matte", becomes 3.
constexpr float kMaskModeFullFrame = 2.0f;
constexpr float kMaskModePersonMatte = 3.0f;
constexpr long kMaskSourcePersonMatte = 2;

struct FrameContext {
    FFGLTextureStruct input{};
    float maxU = 1, maxV = 1;      // corner of the image inside the input texture
    int fieldHeight = 16;          // fields are 480 × fieldHeight
    GLint viewport[4] = {};        // the host viewport, restored before host-facing draws
    float renderScale = 1;
    RenderSize renderSize{16, 16};
    bool bigFrame = false;
    GLuint currentInput = 0;       // host input, or the stabilised input once it exists
    bool revealDrawn = false;      // the reveal pass wrote this frame's field

    // Parameters that steer several stages, read once by name.
    float maskMode = 0;            // 0 alpha, 1 luma key, 2 full frame, 3 person matte
    GLuint personMatte = 0;        // the matte when maskMode is 3 and it was made; 0: no subject
    // What the passes bind for "personMatte": the matte, or a texture of its format that reads as
    // no subject, so that a program never meets a new texture format when the matte takes over
    // (llvmpipe would turn it into machine code again, in that frame).
    GLuint personMatteBinding = 0;
    float lumaKey = 0.12f;
    float edgeSmooth = 0.8f;
    float inertia = 1.0f;
    float debrisAmount = 0;        // "Debris"
    long materialOption = 0;       // "Material", rounded; 0 is "None"
    float finalMix = 1.0f;         // the effect's final mix; 1 when it has none
    uint64_t firstDrawsBefore = 0; // firstDrawCount() when the frame began: one a frame at most
    // An instance's first frames: its own passes and main programs drawn once each, one a frame
    // (ScopedFirstDraws), while the host gets its input back; features made on first use wait.
    bool ownFirstDrawsOnly = false;

    bool BelowFullScale() const { return renderScale < 0.999f; }

    // Below full scale the final mix waits for the picture at the viewport's size: the output
    // blit does it, or the debris composite, whose pieces wear the unmixed picture.
    FinalMixPlace MixPlace(MainTarget target) const
    {
        if (finalMix >= 1.0f)
            return FinalMixPlace::MainPass;
        if (target == MainTarget::ScaledTarget)
            return FinalMixPlace::OutputBlit;
        if (target == MainTarget::DebrisCanvas && BelowFullScale())
            return FinalMixPlace::DebrisComposite;
        return FinalMixPlace::MainPass;
    }

    float FieldTexelX() const { return 1.0f / static_cast<float>(kFieldWidth); }
    float FieldTexelY() const { return 1.0f / static_cast<float>(fieldHeight); }
};

}  // namespace fx
