// The host's side of a frame: the input texture (the walking figure, re-drawn and uploaded
// for every frame) and the output framebuffer the plugin draws into, both RGBA8.
#pragma once

#include "BenchHost.h"
#include "Scenarios.h"

#include "hostlib/HostFramebuffer.h"
#include "hostlib/HostTexture.h"

#include <cstdint>
#include <vector>

namespace qpbench {

class HostSurface {
public:
    bool create(OutputSize size, bool keyed);
    void release();
    // Draws frame `frameIndex` of the walk and uploads it; the upload is left to finish later.
    bool uploadFrame(uint32_t frameIndex);

    hostlib::TextureStruct inputRecord() const { return input_.record(); }
    GLuint inputTexture() const { return input_.handle(); }
    GLuint outputFramebuffer() const { return output_.fbo(); }
    OutputSize size() const { return size_; }

private:
    hostlib::HostTexture input_;
    hostlib::HostFramebuffer output_;
    std::vector<uint8_t> pixels_;
    OutputSize size_;
    bool keyed_ = true;
};

// One host frame of `slot` from the surface's input into its output: the frame time calls, then
// the process call; true on FF_SUCCESS.
bool hostFrame(EffectSlot& slot, const HostSurface& surface, uint32_t frameIndex);

}  // namespace qpbench
