/*
 * Owns the targets of a spring simulation at field resolution and advances it one step per Run.
 * The mask and the previous state feed the flow gradient and, with inertia, the springs; the
 * physics draw reads both and writes the new state. Both pairs must keep the same index, because
 * one framebuffer writes the same member of each. Create has to succeed before Run.
 */
#include "pipeline/PhysicsField.h"

#include "pipeline/PassDraw.h"

#include <algorithm>

namespace fx {

bool PhysicsField::Create(int fieldWidth, int fieldHeight, bool genericInertia)
{
    Release();
    constexpr GLenum kFieldFormat = GL_RGBA16F;
    // Gradients reach a few hundred per uv; half floats would round away the small ones.
    constexpr GLenum kGradientFormat = GL_RGBA32F;
    // Order matters: each output framebuffer is built from a member of both pairs, so the pairs
    // come first, and && stops at the first failure. A 320 × 180 field gets a 328 × 188 gradient
    // target.
    const bool made =
        physics_.Create(fieldWidth, fieldHeight, kFieldFormat) &&
        velocity_.Create(fieldWidth, fieldHeight, kFieldFormat) &&
        outputs_[0].Create(velocity_.targets[0], physics_.targets[0]) &&
        outputs_[1].Create(velocity_.targets[1], physics_.targets[1]) &&
        flowGradient_.Create(fieldWidth + 2 * kFlowPadding, fieldHeight + 2 * kFlowPadding, kGradientFormat) &&
        springs_.Create(fieldWidth, fieldHeight) &&
        (!genericInertia || inertiaSpread_.Create(fieldWidth, fieldHeight, kFieldFormat));
    if (!made) {
        Release();
        return false;
    }
    clearTargets({&physics_.targets[0], &physics_.targets[1], &velocity_.targets[0], &velocity_.targets[1]});
    // PingPongPair::Create leaves the index as it was, so both are set here to start in step.
    physics_.current = 0;
    velocity_.current = 0;
    warmUp_.Restart();
    return true;
}

void PhysicsField::Release()
{
    outputs_[0].Release();
    outputs_[1].Release();
    physics_.Release();
    velocity_.Release();
    flowGradient_.Release();
    springs_.Release();
    inertiaSpread_.Release();
}

bool PhysicsField::Complete(bool genericInertia) const
{
    // A field made without genericInertia is incomplete once asked about with it, as the spread
    // target was never made.
    return physics_.Exists() && velocity_.Exists() && outputs_[0].GetGLID() && outputs_[1].GetGLID() &&
           flowGradient_.GetGLID() && springs_.Complete() && (!genericInertia || inertiaSpread_.GetGLID());
}

void PhysicsField::Run(PassPrograms& programs, const ffglex::FFGLScreenQuad& quad, GLuint maskField,
                       const FrameContext& frame, float deltaTime)
{
    const GLuint previousPhysics = physics_.Current().GetTextureID();
    const GLuint previousVelocity = velocity_.Current().GetTextureID();
    const float padding = static_cast<float>(kFlowPadding);

    drawPass("flow-gradient", programs.flowGradient, flowGradient_, quad,
             {PassTexture{0, "fieldTex", maskField}, PassTexture{1, "physVTex", previousVelocity}},
             {PassUniform::Float("flowPad", padding)});
    // At inertia 0 the springs stand still, but their last texture is still bound in the physics
    // draw.
    if (frame.inertia > 0.0f)
        springs_.Run(programs, quad, maskField, previousPhysics, previousVelocity, deltaTime, frame.inertia);
    // Both pairs' next members, written by one run of the program.
    drawPass("physics", programs.physics, outputs_[1 - physics_.current], quad,
             {PassTexture{0, "fieldTex", maskField}, PassTexture{1, "physTex", previousPhysics},
              PassTexture{2, "flowTex", flowGradient_.GetTextureID()}, PassTexture{3, "springTex", springs_.Springs().GetTextureID()}},
             {PassUniform::Vec2("fieldTexel", frame.FieldTexelX(), frame.FieldTexelY()),
              PassUniform::Float("flowPad", padding), PassUniform::Float("dt", deltaTime),
              PassUniform::Float("warm", warmUp_.WarmUniform()), PassUniform::Float("inertia", frame.inertia)});
    // From here Current() is this run's result, which the spread pass below needs; the ids taken
    // at the top still name the old state.
    physics_.Flip();
    velocity_.Flip();
    warmUp_.Consume();

    if (frame.bigFrame && frame.inertia > 0.0f && inertiaSpread_.GetGLID() != 0) {
        // Height over width, so 1920 × 1080 gives 0.5625; the floor of 1 avoids dividing by a zero
        // width.
        const float aspectYX =
            static_cast<float>(frame.viewport[3]) / static_cast<float>(std::max(1, frame.viewport[2]));
        drawPass("inertia-spread", programs.inertiaSpread, inertiaSpread_, quad,
                 {PassTexture{0, "physTex", physics_.Current().GetTextureID()}},
                 {PassUniform::Float("aspYX", aspectYX)});
    }
}

}  // namespace fx
