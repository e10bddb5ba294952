/*
 * Keeps six fixed vertices in a GL buffer and draws them through a vertex array that remembers
 * their layout. Initialise must succeed on a current context before drawing; until then both draw
 * calls return without touching GL. Release needs the context too, since the destructor only
 * reports names still held.
 */
#include "host/ffgl/ffglex/FFGLScreenQuad.h"

#include "host/ffgl/ffglex/OwnerCheck.h"
#include "host/ffgl/ffglex/Scoped.h"

namespace ffglex {
namespace {

struct QuadVertex {
    float position[4];
    float uv[2];
};

// Positions are already in clip space with w = 1. Both triangles run counter-clockwise and share
// the diagonal from bottom-left to top-right.
constexpr QuadVertex kQuad[6] = {
    {{-1, -1, 0, 1}, {0, 0}}, {{1, -1, 0, 1}, {1, 0}}, {{1, 1, 0, 1}, {1, 1}},
    {{-1, -1, 0, 1}, {0, 0}}, {{1, 1, 0, 1}, {1, 1}},  {{-1, 1, 0, 1}, {0, 1}},
};

}  // namespace

FFGLScreenQuad::~FFGLScreenQuad() { noteOwnerDestroyed(vertexArray_ != 0 || vertexBuffer_ != 0); }

bool FFGLScreenQuad::Initialise()
{
    Release();
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    if (vertexArray_ == 0 || vertexBuffer_ == 0) {
        Release();
        return false;
    }
    ScopedVAOBinding vaoBinding(vertexArray_);
    // Attribute pointers capture the buffer bound at the time of the call, so this binding must
    // precede them. Unbinding it afterwards leaves the vertex array's record intact.
    ScopedBufferBinding bufferBinding(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(offsetof(QuadVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(offsetof(QuadVertex, uv)));
    return true;
}

void FFGLScreenQuad::Draw() const
{
    if (vertexArray_ == 0)
        return;
    ScopedVAOBinding vaoBinding(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void FFGLScreenQuad::DrawInstanced(GLsizei instances) const
{
    if (vertexArray_ == 0 || instances < 1)
        return;
    ScopedVAOBinding vaoBinding(vertexArray_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, instances);
}

void FFGLScreenQuad::Release()
{
    if (vertexArray_ != 0)
        glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_ != 0)
        glDeleteBuffers(1, &vertexBuffer_);
    vertexArray_ = 0;
    vertexBuffer_ = 0;
}

}  // namespace ffglex
