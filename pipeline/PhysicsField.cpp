// The physics field: a body velocity from optical flow on the mask field, and a damped spring
// that the body's accelerations push, so that effects can lag behind and overshoot the
// moving subject. Two passes of one program (velocity first, then body velocity and
// displacement) read the same previous state; on big frames a third pass low-passes the
// displacement once, instead of nine taps per output pixel in the main program.
#include "framework/FXBase.h"
#include "pipeline/PassDraw.h"

#include <algorithm>

void FXBase::RunPhysicsPasses(const fx::FrameContext& frame)
{
    fx::FieldTargets& fields = fields_;
    const GLuint mask = fields.mask.Current().GetTextureID();
    const GLuint physics = fields.physics.Current().GetTextureID();
    const GLuint velocity = fields.physicsVelocity.Current().GetTextureID();
    for (int stage = 0; stage < 2; ++stage) {
        ffglex::FFGLFBO& target = stage == 0 ? fields.physicsVelocity.Next() : fields.physics.Next();
        fx::drawPass(programs_.physics, target, ScreenQuad(),
                     {fx::PassTexture{0, "fieldTex", mask}, fx::PassTexture{1, "physTex", physics},
                      fx::PassTexture{2, "physVTex", velocity}},
                     {fx::PassUniform::Vec2("fieldTexel", frame.FieldTexelX(), frame.FieldTexelY()),
                      fx::PassUniform::Float("dt", fieldDeltaTime_.step),
                      fx::PassUniform::Float("warm", fields.physicsWarmUp.WarmUniform()),
                      fx::PassUniform::Float("inertia", frame.inertia),
                      fx::PassUniform::Float("stage", static_cast<float>(stage))});
    }
    fields.physics.Flip();
    fields.physicsVelocity.Flip();
    fields.physicsWarmUp.Consume();

    if (frame.bigFrame && frame.inertia > 0.0f && fields.inertiaSpread.GetGLID() != 0) {
        const float aspectYX = static_cast<float>(frame.viewport[3]) / static_cast<float>(std::max(1, frame.viewport[2]));
        fx::drawPass(programs_.inertiaSpread, fields.inertiaSpread, ScreenQuad(),
                     {fx::PassTexture{0, "physTex", fields.physics.Current().GetTextureID()}},
                     {fx::PassUniform::Float("aspYX", aspectYX)});
    }
}
