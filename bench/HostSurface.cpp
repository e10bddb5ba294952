/*
 * Redraws the input picture on the CPU for each frame, uploads it and hands it to an effect slot;
 * create must succeed before uploadFrame or hostFrame.
 */
#include "HostSurface.h"

#include "SyntheticSubject.h"

namespace qpbench {

bool HostSurface::create(OutputSize size, bool keyed)
{
    size_ = size;
    keyed_ = keyed;
    // If the input fails, the output is not attempted; callers release the surface either way.
    return input_.createRGBA8(size.width, size.height, nullptr) && output_.create(size.width, size.height, GL_RGBA8);
}

void HostSurface::release()
{
    input_.release();
    output_.release();
}

bool HostSurface::uploadFrame(uint32_t frameIndex)
{
    drawSubjectFrame(size_.width, size_.height, frameIndex, keyed_, &pixels_);
    return input_.update(pixels_.data());
}

bool hostFrame(EffectSlot& slot, const HostSurface& surface, uint32_t frameIndex)
{
    slot.sendFrameTime(frameIndex);
    return slot.process(surface.inputRecord(), surface.outputFramebuffer());
}

}  // namespace qpbench
