#include "pipeline/FieldTargets.h"

#include "host/ffgl/ffglex/Scoped.h"

#include <initializer_list>

namespace fx {
namespace {

// Clears to transparent black with the target's own viewport and puts back the caller's
// viewport and clear colour.
void clearTargets(std::initializer_list<const ffglex::FFGLFBO*> targets)
{
    GLint viewport[4];
    GLfloat clearColour[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(0, 0, 0, 0);
    for (const ffglex::FFGLFBO* target : targets) {
        ffglex::ScopedFBOBinding binding(target->GetGLID());
        glViewport(0, 0, target->GetWidth(), target->GetHeight());
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace

bool FieldTargets::Complete(bool motionField, bool genericInertia) const
{
    return maskA.GetGLID() && maskB.GetGLID() && mask.Exists() && (!motionField || motion.Exists()) &&
           physics.Exists() && physicsVelocity.Exists() && (!genericInertia || inertiaSpread.GetGLID());
}

bool FieldTargets::Allocate(int fieldWidth, int fieldHeight, bool motionField, bool genericInertia,
                            FieldDeltaTime& fieldDeltaTime)
{
    if (fieldWidth == width && fieldHeight == height && Complete(motionField, genericInertia))
        return true;
    // All or nothing: a set that could not be made whole is released at once (the memory is
    // likely what ran out) and the next frame makes it again from the start.
    if (!CreateAll(fieldWidth, fieldHeight, motionField, genericInertia)) {
        Release();
        return false;
    }
    fieldDeltaTime.restart();
    return true;
}

bool FieldTargets::CreateAll(int fieldWidth, int fieldHeight, bool motionField, bool genericInertia)
{
    constexpr GLenum kFormat = GL_RGBA16F;
    maskA.Release();
    maskB.Release();
    if (!maskA.Create(fieldWidth, fieldHeight, kFormat) || !maskB.Create(fieldWidth, fieldHeight, kFormat) ||
        !mask.Create(fieldWidth, fieldHeight, kFormat))
        return false;
    width = fieldWidth;
    height = fieldHeight;
    maskWarmUp.Restart();

    if (motionField) {
        if (!motion.Create(fieldWidth, fieldHeight, kFormat))
            return false;
        clearTargets({&motion.targets[0], &motion.targets[1]});
        motionWarmUp.Restart();
    }

    if (!physics.Create(fieldWidth, fieldHeight, kFormat) ||
        !physicsVelocity.Create(fieldWidth, fieldHeight, kFormat))
        return false;
    inertiaSpread.Release();
    if (genericInertia && !inertiaSpread.Create(fieldWidth, fieldHeight, kFormat))
        return false;
    clearTargets({&physics.targets[0], &physics.targets[1], &physicsVelocity.targets[0],
                  &physicsVelocity.targets[1]});
    physicsWarmUp.Restart();
    return true;
}

void FieldTargets::Release()
{
    maskA.Release();
    maskB.Release();
    mask.Release();
    motion.Release();
    physics.Release();
    physicsVelocity.Release();
    inertiaSpread.Release();
    width = 0;
    height = 0;
}

}  // namespace fx
