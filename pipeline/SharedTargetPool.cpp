/*
 * Lends out size-matched render targets by giving the per-context pool two functions, one to
 * recognise a reusable entry and one to fill a new one.
 */
#include "pipeline/SharedTargetPool.h"

#include "framework/ContextSharedPool.h"

namespace fx {

bool acquireSharedTarget(SharedTargetSlot& slot, int width, int height)
{
    return ContextSharedPool<SharedTarget>::Instance().AcquireInto(
        slot,
        [=](const SharedTarget& entry) {
            // A handle of 0 means the entry has no framebuffer, so it is not matched even at the
            // right size.
            return entry.width == width && entry.height == height && entry.format == GL_RGBA8 &&
                   entry.target.GetGLID() != 0;
        },
        [=](SharedTarget& entry) {
            // The format stays at its default, the GL_RGBA8 that the match compares.
            entry.width = width;
            entry.height = height;
            return entry.target.Create(width, height, GL_RGBA8);
        });
}

void releaseSharedTarget(SharedTargetSlot& slot) { ContextSharedPool<SharedTarget>::Instance().ReleaseSlot(slot); }

size_t sharedTargetCount() { return ContextSharedPool<SharedTarget>::Instance().Count(); }

size_t sharedTargetsAwaitingDeletion() { return ContextSharedPool<SharedTarget>::Instance().AwaitingDeletion(); }

}  // namespace fx
