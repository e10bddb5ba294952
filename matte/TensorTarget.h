// Owner of one pooled target of the matte's tensors: a 2D texture with its framebuffer, or a
// texture array of up to four layers with a framebuffer that draws into all of them at once
// (colour attachment i is layer i), for the 1 × 1 tensors a squeeze pass writes four slices a
// fragment into (see glsl/tensor.glsl). Made at InitGL, released at DeInitGL; the destructor
// makes no GL call.
#pragma once

#include <GL/glew.h>

namespace fx::matte {

// In a batch, picture b of a tensor begins at row b · rowsPerPicture(height) of its target. A
// tiled rasteriser (llvmpipe shades each 64 × 64 block of a target on one thread) shares a pass
// among its threads only as far as the pass covers blocks of their own, so a small tensor's
// pictures lie apart (and are drawn one by one, the rows between them not at all): the 1 × 1
// tensors of a squeeze pass, whose few fragments each work out a whole mean, a block a picture;
// the other small ones at least half a block (a whole block measured no faster, and took 6.7 MiB
// more with ten pictures).
constexpr int kSqueezeRowsPerPicture = 64;
constexpr int kMinRowsPerPicture = 32;
constexpr int rowsPerPicture(int height)
{
    return height == 1 ? kSqueezeRowsPerPicture : height > kMinRowsPerPicture ? height : kMinRowsPerPicture;
}

class TensorTarget {
public:
    TensorTarget() = default;
    ~TensorTarget();
    TensorTarget(const TensorTarget&) = delete;
    TensorTarget& operator=(const TensorTarget&) = delete;

    // `layers` 1 makes the 2D texture; 2 to 4 the array. Keeps the caller's texture and
    // framebuffer bindings. On failure nothing is left behind.
    bool Create(int width, int height, int layers, GLenum internalFormat);
    void Release();

    GLuint GetGLID() const { return framebuffer_; }
    GLuint GetTextureID() const { return texture_; }
    // GL_TEXTURE_2D_ARRAY, or GL_TEXTURE_2D for one layer.
    GLenum GetTextureTarget() const { return layers_ > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetLayers() const { return layers_; }

private:
    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    int width_ = 0;
    int height_ = 0;
    int layers_ = 0;
};

}  // namespace fx::matte
