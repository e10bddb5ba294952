// A full-viewport quad as two triangles: position (location 0, vec4) and texture
// coordinate (location 1, vec2) from (0, 0) bottom-left to (1, 1) top-right.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FFGLScreenQuad {
public:
    FFGLScreenQuad() = default;
    ~FFGLScreenQuad();
    FFGLScreenQuad(const FFGLScreenQuad&) = delete;
    FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;

    bool Initialise();
    // Draws with whatever program is bound; leaves no vertex array bound.
    void Draw() const;
    // Draws `instances` copies of the quad, told apart in the vertex stage by gl_InstanceID.
    void DrawInstanced(GLsizei instances) const;
    void Release();
    bool IsReady() const { return vertexArray_ != 0; }

private:
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
};

}  // namespace ffglex
