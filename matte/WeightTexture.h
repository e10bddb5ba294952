// Owner of the float texture that holds the network's packed weights (WeightPacking.h).
// Made at InitGL, released at DeInitGL; the destructor makes no GL call.
#pragma once

#include "matte/WeightPacking.h"

#include <GL/glew.h>

namespace fx::matte {

class WeightTexture {
public:
    WeightTexture() = default;
    ~WeightTexture();
    WeightTexture(const WeightTexture&) = delete;
    WeightTexture& operator=(const WeightTexture&) = delete;

    // Keeps the caller's texture binding. On failure nothing is left behind.
    bool Create(const PackedWeights& weights);
    void Release();
    GLuint GetTextureID() const { return texture_; }

private:
    GLuint texture_ = 0;
};

}  // namespace fx::matte
