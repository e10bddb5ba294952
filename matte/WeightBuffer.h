// Owner of the uniform buffer that holds the network's packed weights (WeightPacking.h), and of
// where each pass's window onto it starts. Made at InitGL, released at DeInitGL; the destructor
// makes no GL call.
#pragma once

#include "matte/WeightPacking.h"

#include <GL/glew.h>

#include <vector>

namespace fx::matte {

class WeightBuffer {
public:
    WeightBuffer() = default;
    ~WeightBuffer();
    WeightBuffer(const WeightBuffer&) = delete;
    WeightBuffer& operator=(const WeightBuffer&) = delete;

    // Lays out the windows for this context's uniform-buffer alignment and uploads the weights,
    // padded so that every window lies inside the buffer. False, with nothing left behind, when
    // a window is larger than a uniform block may be here or the upload fails. Keeps the
    // caller's buffer binding.
    bool Create(const Network& network, const PackedWeights& weights);
    void Release();

    GLuint GetGLID() const { return buffer_; }
    // The size of every window, in texels: the length of the programs' weight array.
    int WindowTexels() const { return windows_.windowTexels; }
    // The first texel of pass `pass`'s window.
    int WindowStart(int pass) const { return windows_.starts[static_cast<size_t>(pass)]; }

private:
    GLuint buffer_ = 0;
    PassWeightWindows windows_;
};

}  // namespace fx::matte
