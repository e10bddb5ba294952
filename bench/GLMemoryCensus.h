// GPU memory as allocated: every live texture and renderbuffer name of the current context,
// with the sizes and internal formats of its levels as GL reports them, in bytes.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <set>
#include <vector>

namespace qpbench {

struct GLImageAllocation {
    bool renderbuffer = false;
    GLuint name = 0;
    GLint width = 0, height = 0, depth = 1;  // level 0
    GLenum internalFormat = 0;
    int levels = 0;
    uint64_t bytes = 0;  // all levels; 0 when the format is not one we know
};

struct GLMemorySnapshot {
    std::vector<GLImageAllocation> images;
    int programs = 0;
    uint64_t textureBytes = 0;
    uint64_t renderbufferBytes = 0;
    int unknownFormats = 0;  // images whose format has no size in our table
};

// Probes names 1..maxName; names in `exclude` (the host's own objects) are skipped.
GLMemorySnapshot takeGLMemorySnapshot(const std::set<GLuint>& excludeTextures, const std::set<GLuint>& excludePrograms,
                                      GLuint maxName = 4096);
// The texture and program names alive now, to exclude later.
std::set<GLuint> liveTextureNames(GLuint maxName = 4096);
std::set<GLuint> liveProgramNames(GLuint maxName = 4096);

// Bytes per texel of an uncompressed internal format; 0 when unknown.
int bytesPerTexel(GLenum internalFormat);

}  // namespace qpbench
