#include "matte/SharedPersonMatte.h"

#include "framework/ContextSharedPool.h"

namespace fx::matte {
namespace {

// Never destroyed, so that a release during process shutdown still finds a valid list.
ContextSharedPool<SharedPersonMatte>& pool()
{
    static auto* instance = new ContextSharedPool<SharedPersonMatte>();
    return *instance;
}

}  // namespace

bool acquirePersonMatte(PersonMatteSlot& slot)
{
    pool().DeleteOrphansOfCurrentContext();
    if (slot && slot->context == currentGLContext() && slot->network.IsReady())
        return true;
    releasePersonMatte(slot);
    slot = pool().Acquire([](const SharedPersonMatte& entry) { return entry.network.IsReady(); },
                          [](SharedPersonMatte& entry) { return entry.network.InitGL(); });
    return slot != nullptr;
}

void releasePersonMatte(PersonMatteSlot& slot)
{
    SharedPersonMatte* entry = slot;
    slot = nullptr;
    pool().Release(entry);
}

size_t sharedPersonMatteCount() { return pool().Count(); }

size_t sharedPersonMattesAwaitingDeletion() { return pool().AwaitingDeletion(); }

}  // namespace fx::matte
