/*
 * Estimates the GPU memory of the current context by probing object names one after another and
 * summing level sizes from a table of bytes per texel. The host first collects its own names with
 * liveTextureNames and liveProgramNames, then passes them to takeGLMemorySnapshot so that only
 * other textures and programs are counted. Use the same maxName for both steps: a host object
 * above the first limit but within the second would be counted.
 */
#include "GLMemoryCensus.h"

namespace qpbench {

// The result is a nominal size: 24-bit depth counts as 4 bytes, as if it filled a 32-bit word.
int bytesPerTexel(GLenum internalFormat)
{
    switch (internalFormat) {
    case GL_R8: case GL_R8I: case GL_R8UI: case GL_STENCIL_INDEX8:
        return 1;
    case GL_RG8: case GL_R16: case GL_R16F: case GL_R16I: case GL_R16UI: case GL_DEPTH_COMPONENT16:
        return 2;
    case GL_RGB8: case GL_SRGB8:
        return 3;  // drivers may pad this to 4; we count what was asked for
    case GL_RGBA8: case GL_SRGB8_ALPHA8: case GL_RGB10_A2: case GL_RG16: case GL_RG16F: case GL_R32F:
    case GL_R32I: case GL_R32UI: case GL_R11F_G11F_B10F: case GL_RGB9_E5: case GL_DEPTH24_STENCIL8:
    case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32F: case GL_RGBA8I: case GL_RGBA8UI:
        return 4;
    case GL_RGB16F: case GL_RGB16:
        return 6;
    case GL_RGBA16F: case GL_RGBA16: case GL_RG32F: case GL_RGBA16I: case GL_RGBA16UI: case GL_DEPTH32F_STENCIL8:
        return 8;
    case GL_RGB32F:
        return 12;
    case GL_RGBA32F: case GL_RGBA32I: case GL_RGBA32UI:
        return 16;
    // Callers use 0 as the mark of an unknown format; such an image adds no bytes but is still
    // listed.
    default:
        return 0;
    }
}

namespace {

// Level sizes through the name itself (GL 4.5), so no binding point is disturbed.
void measureTexture(GLuint name, GLImageAllocation& image)
{
    GLint target = 0;
    glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
    // Only for these targets does the depth multiply the texel count.
    const bool layered = target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_3D;
    // Sixteen levels are a full chain down from 32768 texels.
    for (GLint level = 0; level < 16; ++level) {
        GLint width = 0, height = 0, depth = 0, format = 0;
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_WIDTH, &width);
        // A level without storage reports width 0, which ends the chain.
        if (width == 0)
            break;
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_HEIGHT, &height);
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_DEPTH, &depth);
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
        if (level == 0) {
            image.width = width;
            image.height = height;
            image.depth = layered ? depth : 1;
            image.internalFormat = static_cast<GLenum>(format);
        }
        // Widened before multiplying, so large images do not overflow a 32-bit int. Depth is read
        // anew for each level because it shrinks in a 3D texture but not in an array. An RGBA8
        // texture of 4x4 with one further level of 2x2 gives 64 + 16 = 80 bytes.
        const uint64_t texels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                                static_cast<uint64_t>(layered ? depth : 1);
        image.bytes += texels * static_cast<uint64_t>(bytesPerTexel(static_cast<GLenum>(format)));
        ++image.levels;
    }
}

void measureRenderbuffer(GLuint name, GLImageAllocation& image)
{
    GLint width = 0, height = 0, format = 0;
    glGetNamedRenderbufferParameteriv(name, GL_RENDERBUFFER_WIDTH, &width);
    glGetNamedRenderbufferParameteriv(name, GL_RENDERBUFFER_HEIGHT, &height);
    glGetNamedRenderbufferParameteriv(name, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    image.width = width;
    image.height = height;
    image.internalFormat = static_cast<GLenum>(format);
    image.levels = 1;
    image.bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                  static_cast<uint64_t>(bytesPerTexel(image.internalFormat));
}

}  // namespace

// glIsTexture accepts a name only once it has become a texture object; a name that was merely
// generated and never bound is left out.
std::set<GLuint> liveTextureNames(GLuint maxName)
{
    std::set<GLuint> names;
    for (GLuint name = 1; name <= maxName; ++name)
        if (glIsTexture(name))
            names.insert(name);
    return names;
}

std::set<GLuint> liveProgramNames(GLuint maxName)
{
    std::set<GLuint> names;
    for (GLuint name = 1; name <= maxName; ++name)
        if (glIsProgram(name))
            names.insert(name);
    return names;
}

// Renderbuffers have no exclusion set, so the host's own are included in the result.
GLMemorySnapshot takeGLMemorySnapshot(const std::set<GLuint>& excludeTextures, const std::set<GLuint>& excludePrograms,
                                      GLuint maxName)
{
    GLMemorySnapshot snapshot;
    for (GLuint name = 1; name <= maxName; ++name) {
        if (glIsTexture(name) && !excludeTextures.count(name)) {
            GLImageAllocation image;
            image.name = name;
            measureTexture(name, image);
            // Judged by level 0 alone. A texture without any storage keeps format 0 and is counted
            // here as well.
            if (bytesPerTexel(image.internalFormat) == 0)
                ++snapshot.unknownFormats;
            snapshot.textureBytes += image.bytes;
            snapshot.images.push_back(image);
        }
        // A separate test, not an else: textures, renderbuffers and programs have their own name
        // spaces, so one number can stand for all three.
        if (glIsRenderbuffer(name)) {
            GLImageAllocation image;
            image.renderbuffer = true;
            image.name = name;
            measureRenderbuffer(name, image);
            if (bytesPerTexel(image.internalFormat) == 0)
                ++snapshot.unknownFormats;
            snapshot.renderbufferBytes += image.bytes;
            snapshot.images.push_back(image);
        }
        if (glIsProgram(name) && !excludePrograms.count(name))
            ++snapshot.programs;
    }
    return snapshot;
}

}  // namespace qpbench
