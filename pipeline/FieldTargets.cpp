#include "pipeline/FieldTargets.h"

#include "pipeline/PassDraw.h"

namespace fx {

bool FieldTargets::Complete(bool motionField, bool genericInertia) const
{
    return maskA.GetGLID() && maskB.GetGLID() && mask.Exists() && (!motionField || motion.Exists()) &&
           physics.Complete(genericInertia);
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

    return physics.Create(fieldWidth, fieldHeight, genericInertia);
}

void FieldTargets::Release()
{
    maskA.Release();
    maskB.Release();
    mask.Release();
    motion.Release();
    physics.Release();
    width = 0;
    height = 0;
}

}  // namespace fx
