// The motion field: where the picture changes at field resolution, with a short fading trail.
// It compares this frame's luminance with the one it stored in the previous frame.
#include "framework/FXBase.h"
#include "pipeline/PassDraw.h"
#include "pipeline/TemporalRates.h"

void FXBase::RunMotionPass(const fx::FrameContext& frame)
{
    fx::FieldTargets& fields = fields_;
    fx::drawPass("motion", programs_.motion, fields.motion.Next(), ScreenQuad(),
                 {fx::PassTexture{0, "inputTexture", frame.currentInput},
                  fx::PassTexture{1, "prevTex", fields.motion.Current().GetTextureID()}},
                 {fx::PassUniform::Vec2("maxUV", frame.maxU, frame.maxV),
                  fx::PassUniform::Vec2("fieldTexel", frame.FieldTexelX(), frame.FieldTexelY()),
                  fx::PassUniform::Float("sens", ParamValueOr("Motion_Sens", 0.5f)),
                  fx::PassUniform::Float("decay",
                                         fx::decayPerStep(ParamValueOr("Motion_Decay", 0.9f), fieldDeltaTime_.step)),
                  fx::PassUniform::Float("warm", fields.motionWarmUp.WarmUniform())});
    fields.motion.Flip();
    fields.motionWarmUp.Consume();
}
