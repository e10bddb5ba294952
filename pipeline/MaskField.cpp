// The mask field: where the subject is, at field resolution. A mask pass, a horizontal and a
// vertical blur (soft and wide versions of the mask) and a temporal smoothing.
#include "framework/FXBase.h"
#include "pipeline/PassDraw.h"
#include "pipeline/TemporalRates.h"

// Each pass here reads what the one before it wrote. The raw mask lands in maskA, the blur along x
// goes to maskB and the blur along y returns to maskA, replacing the raw mask. The smoothing pass
// then reads that blur beside the last smoothed mask and writes the pair's other member, which the
// flip makes current for later readers.
void FXBase::RunMaskPasses(const fx::FrameContext& frame)
{
    using fx::PassTexture;
    using fx::PassUniform;
    const float texelX = frame.FieldTexelX();
    const float texelY = frame.FieldTexelY();
    const ffglex::FFGLScreenQuad& quad = ScreenQuad();

    fx::drawPass("mask", programs_.mask, fields_.maskA, quad,
                 {PassTexture{0, "inputTexture", frame.currentInput}, PassTexture{1, "personMatte", frame.personMatteBinding}},
                 {PassUniform::Vec2("maxUV", frame.maxU, frame.maxV), PassUniform::Vec2("fieldTexel", texelX, texelY),
                  PassUniform::Float("maskMode", frame.maskMode), PassUniform::Float("lumaKey", frame.lumaKey)});
    fx::drawPass("blur-x", programs_.blur, fields_.maskB, quad, {PassTexture{0, "src", fields_.maskA.GetTextureID()}},
                 {PassUniform::Vec2("dir", texelX, 0.0f), PassUniform::Float("passIndex", 0.0f)});
    // Writing over maskA works because this pass samples only maskB; OpenGL leaves sampling the
    // texture being drawn into undefined.
    fx::drawPass("blur-y", programs_.blur, fields_.maskA, quad, {PassTexture{0, "src", fields_.maskB.GetTextureID()}},
                 {PassUniform::Vec2("dir", 0.0f, texelY), PassUniform::Float("passIndex", 1.0f)});
    fx::drawPass("mask-smooth", programs_.maskSmooth, fields_.mask.Next(), quad,
                 {PassTexture{0, "curTex", fields_.maskA.GetTextureID()},
                  PassTexture{1, "prevTex", fields_.mask.Current().GetTextureID()}},
                 {PassUniform::Float("amin", fx::maskSmoothingRate(frame.edgeSmooth, fieldDeltaTime_.step)),
                  PassUniform::Float("warm", fields_.maskWarmUp.WarmUniform())});
    fields_.mask.Flip();
    // Counted down only after the draw has read it: from a restart at 2, "warm" is 0 for two runs
    // and 1 from the third.
    fields_.maskWarmUp.Consume();
}
