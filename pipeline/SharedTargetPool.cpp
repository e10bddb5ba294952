#include "pipeline/SharedTargetPool.h"

#include "framework/ContextSharedPool.h"

namespace fx {
namespace {

// Never destroyed, so that a release during process shutdown still finds a valid list.
ContextSharedPool<SharedTarget>& pool()
{
    static auto* instance = new ContextSharedPool<SharedTarget>();
    return *instance;
}

}  // namespace

bool acquireSharedTarget(SharedTargetSlot& slot, int width, int height)
{
    auto fits = [=](const SharedTarget& entry) {
        return entry.width == width && entry.height == height && entry.format == GL_RGBA8 &&
               entry.target.GetGLID() != 0;
    };
    pool().DeleteOrphansOfCurrentContext();
    if (slot && slot->context == currentGLContext() && fits(*slot))
        return true;
    releaseSharedTarget(slot);
    slot = pool().Acquire(fits, [=](SharedTarget& entry) {
        entry.width = width;
        entry.height = height;
        return entry.target.Create(width, height, GL_RGBA8);
    });
    return slot != nullptr;
}

void releaseSharedTarget(SharedTargetSlot& slot)
{
    SharedTarget* entry = slot;
    slot = nullptr;
    pool().Release(entry);
}

size_t sharedTargetCount() { return pool().Count(); }

size_t sharedTargetsAwaitingDeletion() { return pool().AwaitingDeletion(); }

}  // namespace fx
