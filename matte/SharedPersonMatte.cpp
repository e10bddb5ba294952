/*
 * Gets a slot the current context's network from the pool and brings it to readiness. Acquiring
 * only begins the making; Prepare is then called until it says Ready, finishing the network's
 * programs before the tiles.
 */
#include "matte/SharedPersonMatte.h"

#include "framework/ContextSharedPool.h"

namespace fx::matte {

bool acquirePersonMatte(PersonMatteSlot& slot)
{
    return ContextSharedPool<SharedPersonMatte>::Instance().AcquireInto(
        slot, [](const SharedPersonMatte& entry) { return entry.IsMade(); },
        [](SharedPersonMatte& entry) { return entry.network.BeginInitGL(); });
}

Readiness SharedPersonMatte::Prepare(bool wait)
{
    if (IsReady())
        return Readiness::Ready;
    if (!network.IsReady()) {
        // Without waiting, even the call that finishes the network answers NotYet, so the tiles'
        // compiles fall in a later one.
        const Readiness progress = wait ? network.CompileAllNow() : network.CompileShare();
        if (progress == Readiness::Failed)
            ReleaseGL();
        // The tiles' programs are the next frame's share.
        if (progress == Readiness::Failed || !wait)
            return progress == Readiness::Failed ? Readiness::Failed : Readiness::NotYet;
    }
    const Network& description = personMatteNetwork();
    // The tiles take their size from the network's output tensor, so the two stay matched.
    const TensorShape& matte = description.tensors[description.output];
    if (!tiles.Create(matte.width, matte.height, kPictures)) {
        ReleaseGL();
        return Readiness::Failed;
    }
    // Without waiting, Ready comes from the next call's first test.
    return wait ? Readiness::Ready : Readiness::NotYet;
}

void releasePersonMatte(PersonMatteSlot& slot) { ContextSharedPool<SharedPersonMatte>::Instance().ReleaseSlot(slot); }

}  // namespace fx::matte
