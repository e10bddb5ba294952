#include "matte/SharedPersonMatte.h"

#include "framework/ContextSharedPool.h"

namespace fx::matte {

bool acquirePersonMatte(PersonMatteSlot& slot)
{
    return ContextSharedPool<SharedPersonMatte>::Instance().AcquireInto(
        slot, [](const SharedPersonMatte& entry) { return entry.IsReady(); },
        [](SharedPersonMatte& entry) {
            const Network& description = personMatteNetwork();
            const TensorShape& matte = description.tensors[description.output];
            if (entry.network.InitGL() && entry.tiles.Create(matte.width, matte.height, static_cast<int>(frameAndTiles().size())))
                return true;
            entry.ReleaseGL();
            return false;
        });
}

void releasePersonMatte(PersonMatteSlot& slot) { ContextSharedPool<SharedPersonMatte>::Instance().ReleaseSlot(slot); }

}  // namespace fx::matte
