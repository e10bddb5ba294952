/*
 * Tests each name from 1 to maxName against nine glIs* queries and tallies the hits in a
 * GLObjectCensus. Comparison and printing both walk kKinds, which ties a printed label to a census
 * field. A new kind therefore needs a field, a table row and a counting line; without the row, ==
 * and describe ignore it.
 */
#include "GLObjectCensus.h"

#include <GL/glew.h>

namespace hostlib {

namespace {

struct Kind {
    const char* name;
    int GLObjectCensus::*count;
};

const Kind kKinds[] = {
    {"textures", &GLObjectCensus::textures},         {"framebuffers", &GLObjectCensus::framebuffers},
    {"renderbuffers", &GLObjectCensus::renderbuffers}, {"programs", &GLObjectCensus::programs},
    {"shaders", &GLObjectCensus::shaders},           {"buffers", &GLObjectCensus::buffers},
    {"vertex arrays", &GLObjectCensus::vertexArrays}, {"queries", &GLObjectCensus::queries},
    {"samplers", &GLObjectCensus::samplers},
};

}  // namespace

GLObjectCensus countGLObjects(uint32_t maxName) {
    GLObjectCensus census;
    // The second test matters at maxName 4294967295: there ++name wraps to 0 and name <= maxName
    // alone would stay true forever.
    for (GLuint name = 1; name <= maxName && name != 0; ++name) {
        census.textures += glIsTexture(name) ? 1 : 0;
        census.framebuffers += glIsFramebuffer(name) ? 1 : 0;
        census.renderbuffers += glIsRenderbuffer(name) ? 1 : 0;
        census.programs += glIsProgram(name) ? 1 : 0;
        census.shaders += glIsShader(name) ? 1 : 0;
        census.buffers += glIsBuffer(name) ? 1 : 0;
        census.vertexArrays += glIsVertexArray(name) ? 1 : 0;
        census.queries += glIsQuery(name) ? 1 : 0;
        census.samplers += glIsSampler(name) ? 1 : 0;
    }
    return census;
}

bool operator==(const GLObjectCensus& a, const GLObjectCensus& b) {
    for (const Kind& kind : kKinds)
        if (a.*kind.count != b.*kind.count) return false;
    return true;
}

std::string describe(const GLObjectCensus& census) {
    std::string text;
    for (const Kind& kind : kKinds) {
        if (!text.empty()) text += ", ";
        text += std::string(kind.name) + " " + std::to_string(census.*kind.count);
    }
    return text;
}

}  // namespace hostlib
