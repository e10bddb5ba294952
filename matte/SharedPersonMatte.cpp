/*
 * Fills and empties slots through the per-context pool, which is told here how to recognise a
 * ready network and how to build one with InitGL.
 */
#include "matte/SharedPersonMatte.h"

#include "framework/ContextSharedPool.h"

namespace fx::matte {

bool acquirePersonMatte(PersonMatteSlot& slot)
{
    return ContextSharedPool<SharedPersonMatte>::Instance().AcquireInto(
        slot, [](const SharedPersonMatte& entry) { return entry.network.IsReady(); },
        [](SharedPersonMatte& entry) { return entry.network.InitGL(); });
}

void releasePersonMatte(PersonMatteSlot& slot) { ContextSharedPool<SharedPersonMatte>::Instance().ReleaseSlot(slot); }

}  // namespace fx::matte
