// Counts the live GL objects of the current context by probing names 1..maxName with glIs*.
// Drivers hand out small consecutive names, so a before/after pair exposes leaked objects.
// Objects count once they have been bound (or, for programs and shaders, created).
#pragma once

#include <cstdint>
#include <string>

namespace hostlib {

struct GLObjectCensus {
    int textures = 0;
    int framebuffers = 0;
    int renderbuffers = 0;
    int programs = 0;
    int shaders = 0;
    int buffers = 0;
    int vertexArrays = 0;
    int queries = 0;
    int samplers = 0;
};

GLObjectCensus countGLObjects(uint32_t maxName = 4096);

bool operator==(const GLObjectCensus& a, const GLObjectCensus& b);
inline bool operator!=(const GLObjectCensus& a, const GLObjectCensus& b) { return !(a == b); }

// "textures 2, framebuffers 1, ..." (every kind, zeros included).
std::string describe(const GLObjectCensus& census);

}  // namespace hostlib
