/*
 * Reads the window's back buffer into a tightly packed RGBA image.
 */
#include "Screenshot.h"

#include "ImageOps.h"

#include "hostlib/ScopedGLState.h"

namespace qppreview {

std::vector<uint8_t> readWindowPixels(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    {
        hostlib::ScopedFramebufferBinding window(GL_READ_FRAMEBUFFER, 0);
        hostlib::ScopedTightPixelStore tight(true);
        GLint previousReadBuffer = GL_BACK;
        glGetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
            pixels.data());
        // Put back while the window's framebuffer is still bound, as the read buffer belongs to
        // the framebuffer, not the context.
        glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    }
    // OpenGL returns the bottom row first.
    qprender::flipRows(pixels, width, height);
    // Alpha sits at bytes 3, 7, 11 and so on.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return pixels;
}

}  // namespace qppreview
