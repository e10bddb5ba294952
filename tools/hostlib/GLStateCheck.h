// The GL state a plugin must leave as it found it, plus the framebuffer bindings and viewport,
// captured as a value so that a host can compare before and after each plugin call.
#pragma once

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

namespace hostlib {

// The texture targets of a 4.1 core context, in the order of GLStateSnapshot::textureBindings.
constexpr int kTextureTargetCount = 11;
extern const std::array<GLenum, kTextureTargetCount> kTextureTargets;
// Units probed: the first min(32, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS).
constexpr int kMaxCheckedTextureUnits = 32;

struct GLStateSnapshot {
    GLint program = 0;
    GLint activeTexture = GL_TEXTURE0;
    std::vector<std::array<GLint, kTextureTargetCount>> textureBindings;  // per unit, per target
    std::vector<GLint> samplerBindings;                                    // per unit

    GLint arrayBuffer = 0;
    GLint elementArrayBuffer = 0;  // state of the bound vertex array (or of none)
    GLint uniformBuffer = 0;
    GLint uniformBlockPoint0 = 0;  // the buffer on indexed uniform-block binding point 0
    GLint drawIndirectBuffer = 0;
    GLint pixelPackBuffer = 0;
    GLint pixelUnpackBuffer = 0;
    GLint transformFeedbackBuffer = 0;
    GLint vertexArray = 0;

    GLint polygonMode = GL_FILL;
    GLint cullFace = GL_FALSE;
    GLint frontFace = GL_CCW;

    GLint blend = GL_FALSE;
    GLint blendEquationRgb = GL_FUNC_ADD;
    GLint blendEquationAlpha = GL_FUNC_ADD;
    GLint blendSrcRgb = GL_ONE;
    GLint blendDstRgb = GL_ZERO;
    GLint blendSrcAlpha = GL_ONE;
    GLint blendDstAlpha = GL_ZERO;

    GLint depthTest = GL_FALSE;
    GLint depthMask = GL_TRUE;
    GLint depthFunc = GL_LESS;
    std::array<GLint, 4> colorMask = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};

    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    std::array<GLint, 4> viewport = {0, 0, 0, 0};
    GLint scissorTest = GL_FALSE;
    GLint stencilTest = GL_FALSE;
};

// Reads the current context's state. The active unit is switched while probing and put back.
GLStateSnapshot captureGLState();

// One human-readable line per difference ("blend src rgb: expected GL_ONE, got GL_SRC_ALPHA");
// empty when the snapshots are equal.
std::vector<std::string> describeDifferences(const GLStateSnapshot& expected, const GLStateSnapshot& actual);

bool operator==(const GLStateSnapshot& a, const GLStateSnapshot& b);
inline bool operator!=(const GLStateSnapshot& a, const GLStateSnapshot& b) { return !(a == b); }

// What a host guarantees before it calls a plugin: every checked value at its contract value
// (no program, unit 0, nothing bound, fill, no culling, CCW, no blending with ADD and ONE/ZERO,
// no depth test, depth writes on with LESS, colour mask on, no scissor or stencil test).
// The framebuffer bindings and viewport are the host's and are left alone.
void setHostDefaultState();

// Readable name of the few enums the state check shows ("GL_FUNC_ADD"), hex otherwise.
std::string glEnumName(GLenum value);

}  // namespace hostlib
