/*
 * Reads the current context's GL state into a GLStateSnapshot, compares two snapshots as readable
 * lines, and can put the context into a fixed default state. Single values are compared and
 * printed through the kScalarFields table, while texture units, colour mask and viewport have
 * their own code in describeDifferences. Capture and reset probe the same number of texture units,
 * so what one clears the other can check. Everything that touches GL here works on the context
 * current on the calling thread.
 */
#include "GLStateCheck.h"

#include <algorithm>
#include <cstdio>

namespace hostlib {

const std::array<GLenum, kTextureTargetCount> kTextureTargets = {
    GL_TEXTURE_1D,       GL_TEXTURE_2D,          GL_TEXTURE_3D,        GL_TEXTURE_1D_ARRAY,
    GL_TEXTURE_2D_ARRAY, GL_TEXTURE_RECTANGLE,   GL_TEXTURE_CUBE_MAP,  GL_TEXTURE_CUBE_MAP_ARRAY,
    GL_TEXTURE_BUFFER,   GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE_ARRAY};

namespace {

// Parallel to kTextureTargets: captureGLState queries by this table and describeDifferences labels
// by the other, using the same index. Index 5, for example, is the rectangle target in both.
// Reordering only one of them would print bindings under the wrong target.
const std::array<GLenum, kTextureTargetCount> kTextureBindingQueries = {
    GL_TEXTURE_BINDING_1D,       GL_TEXTURE_BINDING_2D,          GL_TEXTURE_BINDING_3D,
    GL_TEXTURE_BINDING_1D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY,    GL_TEXTURE_BINDING_RECTANGLE,
    GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, GL_TEXTURE_BINDING_BUFFER,
    GL_TEXTURE_BINDING_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY};

// Selects how show() prints a raw GLint; it has no influence on whether two values count as
// different.
enum class Shown { Number, Boolean, Enum, TextureUnit };

// One row ties a label to a snapshot member and its print style. A GLint member that is captured
// but has no row here is never compared, so operator== would miss a change to it.
struct ScalarField {
    const char* name;
    GLint GLStateSnapshot::*member;
    Shown shown;
};

// Every single-valued entry of the snapshot, in the order differences are listed.
const ScalarField kScalarFields[] = {
    {"program", &GLStateSnapshot::program, Shown::Number},
    {"active texture unit", &GLStateSnapshot::activeTexture, Shown::TextureUnit},
    {"array buffer", &GLStateSnapshot::arrayBuffer, Shown::Number},
    {"element array buffer", &GLStateSnapshot::elementArrayBuffer, Shown::Number},
    {"uniform buffer", &GLStateSnapshot::uniformBuffer, Shown::Number},
    {"uniform block binding 0", &GLStateSnapshot::uniformBlockPoint0, Shown::Number},
    {"draw indirect buffer", &GLStateSnapshot::drawIndirectBuffer, Shown::Number},
    {"pixel pack buffer", &GLStateSnapshot::pixelPackBuffer, Shown::Number},
    {"pixel unpack buffer", &GLStateSnapshot::pixelUnpackBuffer, Shown::Number},
    {"transform feedback buffer", &GLStateSnapshot::transformFeedbackBuffer, Shown::Number},
    {"vertex array", &GLStateSnapshot::vertexArray, Shown::Number},
    {"polygon mode", &GLStateSnapshot::polygonMode, Shown::Enum},
    {"cull face enabled", &GLStateSnapshot::cullFace, Shown::Boolean},
    {"front face", &GLStateSnapshot::frontFace, Shown::Enum},
    {"blend enabled", &GLStateSnapshot::blend, Shown::Boolean},
    {"blend equation rgb", &GLStateSnapshot::blendEquationRgb, Shown::Enum},
    {"blend equation alpha", &GLStateSnapshot::blendEquationAlpha, Shown::Enum},
    {"blend src rgb", &GLStateSnapshot::blendSrcRgb, Shown::Enum},
    {"blend dst rgb", &GLStateSnapshot::blendDstRgb, Shown::Enum},
    {"blend src alpha", &GLStateSnapshot::blendSrcAlpha, Shown::Enum},
    {"blend dst alpha", &GLStateSnapshot::blendDstAlpha, Shown::Enum},
    {"depth test enabled", &GLStateSnapshot::depthTest, Shown::Boolean},
    {"depth mask", &GLStateSnapshot::depthMask, Shown::Boolean},
    {"depth func", &GLStateSnapshot::depthFunc, Shown::Enum},
    {"draw framebuffer", &GLStateSnapshot::drawFramebuffer, Shown::Number},
    {"read framebuffer", &GLStateSnapshot::readFramebuffer, Shown::Number},
    {"scissor test enabled", &GLStateSnapshot::scissorTest, Shown::Boolean},
    {"stencil test enabled", &GLStateSnapshot::stencilTest, Shown::Boolean},
};

// For queries that return a single value, since there is room for just one GLint. GL leaves the
// output untouched when it rejects a query, so the result is then 0.
GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Maps the answer to exactly GL_TRUE or GL_FALSE, so two snapshots compare equal whenever the
// capability is in the same state.
GLint enabled(GLenum capability) { return glIsEnabled(capability) ? GL_TRUE : GL_FALSE; }

// Clamps the driver's limit to 1..kMaxCheckedTextureUnits: 192 units give 32, 16 give 16, and a
// failed query, read as 0, still gives 1.
int checkedTextureUnits() {
    return std::max(1, std::min(kMaxCheckedTextureUnits, static_cast<int>(integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS))));
}

std::string show(GLint value, Shown shown) {
    switch (shown) {
        case Shown::Boolean: return value ? "true" : "false";
        case Shown::Enum: return glEnumName(static_cast<GLenum>(value));
        case Shown::TextureUnit: {
            // GL_ACTIVE_TEXTURE holds an enum, not an index: GL_TEXTURE0 + 3 prints as
            // "GL_TEXTURE3". A value outside units 0 to 255 falls back to glEnumName.
            const GLint unit = value - GL_TEXTURE0;
            return unit >= 0 && unit < 256 ? "GL_TEXTURE" + std::to_string(unit) : glEnumName(static_cast<GLenum>(value));
        }
        // Leaves the switch for the decimal return below, which object names such as buffer 7 use.
        case Shown::Number: break;
    }
    return std::to_string(value);
}

std::string differenceLine(const std::string& what, const std::string& expected, const std::string& actual) {
    return what + ": expected " + expected + ", got " + actual;
}

// Joins the values in parentheses, so a viewport reads "(0, 0, 64, 64)" and a colour mask "(true,
// true, true, false)".
template <size_t N>
std::string showList(const std::array<GLint, N>& values, Shown shown) {
    std::string text = "(";
    for (size_t i = 0; i < N; ++i) text += (i ? ", " : "") + show(values[i], shown);
    return text + ")";
}

}  // namespace

// Searches the table from the top and returns the first match. Many GL enums share small values,
// so 0 is printed as GL_ZERO and 1 as GL_ONE whatever the caller meant by them. The table covers
// blend, depth, winding, polygon mode, texture target and error enums; a new enum shown by the
// state check needs a row to print by name.
std::string glEnumName(GLenum value) {
    struct Named {
        GLenum value;
        const char* name;
    };
    static const Named kNames[] = {
        {GL_ZERO, "GL_ZERO"},
        {GL_ONE, "GL_ONE"},
        {GL_SRC_COLOR, "GL_SRC_COLOR"},
        {GL_ONE_MINUS_SRC_COLOR, "GL_ONE_MINUS_SRC_COLOR"},
        {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
        {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"},
        {GL_DST_ALPHA, "GL_DST_ALPHA"},
        {GL_ONE_MINUS_DST_ALPHA, "GL_ONE_MINUS_DST_ALPHA"},
        {GL_DST_COLOR, "GL_DST_COLOR"},
        {GL_ONE_MINUS_DST_COLOR, "GL_ONE_MINUS_DST_COLOR"},
        {GL_SRC_ALPHA_SATURATE, "GL_SRC_ALPHA_SATURATE"},
        {GL_CONSTANT_COLOR, "GL_CONSTANT_COLOR"},
        {GL_ONE_MINUS_CONSTANT_COLOR, "GL_ONE_MINUS_CONSTANT_COLOR"},
        {GL_CONSTANT_ALPHA, "GL_CONSTANT_ALPHA"},
        {GL_ONE_MINUS_CONSTANT_ALPHA, "GL_ONE_MINUS_CONSTANT_ALPHA"},
        {GL_FUNC_ADD, "GL_FUNC_ADD"},
        {GL_FUNC_SUBTRACT, "GL_FUNC_SUBTRACT"},
        {GL_FUNC_REVERSE_SUBTRACT, "GL_FUNC_REVERSE_SUBTRACT"},
        {GL_MIN, "GL_MIN"},
        {GL_MAX, "GL_MAX"},
        {GL_NEVER, "GL_NEVER"},
        {GL_LESS, "GL_LESS"},
        {GL_EQUAL, "GL_EQUAL"},
        {GL_LEQUAL, "GL_LEQUAL"},
        {GL_GREATER, "GL_GREATER"},
        {GL_NOTEQUAL, "GL_NOTEQUAL"},
        {GL_GEQUAL, "GL_GEQUAL"},
        {GL_ALWAYS, "GL_ALWAYS"},
        {GL_CW, "GL_CW"},
        {GL_CCW, "GL_CCW"},
        {GL_POINT, "GL_POINT"},
        {GL_LINE, "GL_LINE"},
        {GL_FILL, "GL_FILL"},
        {GL_TEXTURE_1D, "GL_TEXTURE_1D"},
        {GL_TEXTURE_2D, "GL_TEXTURE_2D"},
        {GL_TEXTURE_3D, "GL_TEXTURE_3D"},
        {GL_TEXTURE_1D_ARRAY, "GL_TEXTURE_1D_ARRAY"},
        {GL_TEXTURE_2D_ARRAY, "GL_TEXTURE_2D_ARRAY"},
        {GL_TEXTURE_RECTANGLE, "GL_TEXTURE_RECTANGLE"},
        {GL_TEXTURE_CUBE_MAP, "GL_TEXTURE_CUBE_MAP"},
        {GL_TEXTURE_CUBE_MAP_ARRAY, "GL_TEXTURE_CUBE_MAP_ARRAY"},
        {GL_TEXTURE_BUFFER, "GL_TEXTURE_BUFFER"},
        {GL_TEXTURE_2D_MULTISAMPLE, "GL_TEXTURE_2D_MULTISAMPLE"},
        {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, "GL_TEXTURE_2D_MULTISAMPLE_ARRAY"},
        {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
        {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
        {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
        {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
    };
    for (const Named& named : kNames)
        if (named.value == value) return named.name;
    char hex[16];
    // Pads to at least four digits, so the unlisted 0x507 becomes "0x0507". The widest 32-bit
    // result takes 11 bytes with its terminator, which fits the buffer.
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(value));
    return hex;
}

// Fills the snapshot by queries alone, apart from glActiveTexture, which the per-unit queries
// require. A field added to GLStateSnapshot must be read here, or both snapshots keep its initial
// value and no difference ever shows.
GLStateSnapshot captureGLState() {
    GLStateSnapshot state;
    state.program = integer(GL_CURRENT_PROGRAM);
    // Must be read before the loop below, which changes the active unit; the saved value is also
    // what restores it afterwards.
    state.activeTexture = integer(GL_ACTIVE_TEXTURE);

    const int units = checkedTextureUnits();
    state.textureBindings.resize(static_cast<size_t>(units));
    state.samplerBindings.resize(static_cast<size_t>(units));
    for (int unit = 0; unit < units; ++unit) {
        // Texture binding queries answer for the active unit only, so each unit has to be selected
        // before its targets are read.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        for (int target = 0; target < kTextureTargetCount; ++target)
            state.textureBindings[static_cast<size_t>(unit)][static_cast<size_t>(target)] =
                integer(kTextureBindingQueries[static_cast<size_t>(target)]);
        // This query also follows the active unit, so it belongs inside the loop.
        state.samplerBindings[static_cast<size_t>(unit)] = integer(GL_SAMPLER_BINDING);
    }
    glActiveTexture(static_cast<GLenum>(state.activeTexture));

    state.arrayBuffer = integer(GL_ARRAY_BUFFER_BINDING);
    // Answers for the vertex array bound at this moment. A call that leaves another vertex array
    // bound can therefore produce two lines, one for the vertex array and one for this buffer.
    state.elementArrayBuffer = integer(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    state.uniformBuffer = integer(GL_UNIFORM_BUFFER_BINDING);
    // The indexed binding point is separate from the general binding read above: glBindBuffer
    // changes only the general one, glBindBufferBase changes both. Only point 0 is recorded.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &state.uniformBlockPoint0);
    state.drawIndirectBuffer = integer(GL_DRAW_INDIRECT_BUFFER_BINDING);
    state.pixelPackBuffer = integer(GL_PIXEL_PACK_BUFFER_BINDING);
    state.pixelUnpackBuffer = integer(GL_PIXEL_UNPACK_BUFFER_BINDING);
    state.transformFeedbackBuffer = integer(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING);
    state.vertexArray = integer(GL_VERTEX_ARRAY_BINDING);

    // Some drivers answer two values (front, back) even in a core context.
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    // Only the first value is kept; a core context sets front and back together, so the second
    // adds nothing.
    state.polygonMode = polygonMode[0];
    state.cullFace = enabled(GL_CULL_FACE);
    state.frontFace = integer(GL_FRONT_FACE);

    state.blend = enabled(GL_BLEND);
    state.blendEquationRgb = integer(GL_BLEND_EQUATION_RGB);
    state.blendEquationAlpha = integer(GL_BLEND_EQUATION_ALPHA);
    state.blendSrcRgb = integer(GL_BLEND_SRC_RGB);
    state.blendDstRgb = integer(GL_BLEND_DST_RGB);
    state.blendSrcAlpha = integer(GL_BLEND_SRC_ALPHA);
    state.blendDstAlpha = integer(GL_BLEND_DST_ALPHA);

    state.depthTest = enabled(GL_DEPTH_TEST);
    // Write masks are read as GLboolean and then widened to GLint, so that depthMask fits the
    // scalar table and colorMask fits showList.
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    state.depthMask = depthMask ? GL_TRUE : GL_FALSE;
    state.depthFunc = integer(GL_DEPTH_FUNC);
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    for (int i = 0; i < 4; ++i) state.colorMask[static_cast<size_t>(i)] = colorMask[i] ? GL_TRUE : GL_FALSE;

    state.drawFramebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
    state.readFramebuffer = integer(GL_READ_FRAMEBUFFER_BINDING);
    // Writes four integers (x, y, width, height) straight into the array, which must keep room for
    // four.
    glGetIntegerv(GL_VIEWPORT, state.viewport.data());
    state.scissorTest = enabled(GL_SCISSOR_TEST);
    state.stencilTest = enabled(GL_STENCIL_TEST);
    return state;
}

// Walks scalars first, then each unit's targets and sampler, then colour mask and viewport, so the
// order of lines is stable. The first argument is reported as "expected", so callers pass the
// reference state first.
std::vector<std::string> describeDifferences(const GLStateSnapshot& expected, const GLStateSnapshot& actual) {
    std::vector<std::string> lines;
    for (const ScalarField& field : kScalarFields) {
        const GLint want = expected.*field.member;
        const GLint got = actual.*field.member;
        if (want != got) lines.push_back(differenceLine(field.name, show(want, field.shown), show(got, field.shown)));
    }

    // Snapshots may cover different numbers of units. A unit present in only one is compared with
    // 0, meaning nothing bound, so a default-constructed snapshot with no units matches a captured
    // one whose units are all empty.
    const size_t units = std::max(expected.textureBindings.size(), actual.textureBindings.size());
    for (size_t unit = 0; unit < units; ++unit) {
        for (size_t target = 0; target < static_cast<size_t>(kTextureTargetCount); ++target) {
            const GLint want = unit < expected.textureBindings.size() ? expected.textureBindings[unit][target] : 0;
            const GLint got = unit < actual.textureBindings.size() ? actual.textureBindings[unit][target] : 0;
            // Labels the line from kTextureTargets, giving for example "texture unit 2
            // GL_TEXTURE_2D binding: expected 0, got 5".
            if (want != got)
                lines.push_back(differenceLine("texture unit " + std::to_string(unit) + " " +
                                                   glEnumName(kTextureTargets[target]) + " binding",
                                               std::to_string(want), std::to_string(got)));
        }
        // Sampler objects bind to a unit rather than to a target, so there is one comparison per
        // unit, with the same fallback to 0.
        const GLint wantSampler = unit < expected.samplerBindings.size() ? expected.samplerBindings[unit] : 0;
        const GLint gotSampler = unit < actual.samplerBindings.size() ? actual.samplerBindings[unit] : 0;
        if (wantSampler != gotSampler)
            lines.push_back(differenceLine("texture unit " + std::to_string(unit) + " sampler binding",
                                           std::to_string(wantSampler), std::to_string(gotSampler)));
    }

    // Compared as a whole, so one changed channel gives a single line that shows all four.
    if (expected.colorMask != actual.colorMask)
        lines.push_back(differenceLine("colour mask", showList(expected.colorMask, Shown::Boolean),
                                       showList(actual.colorMask, Shown::Boolean)));
    if (expected.viewport != actual.viewport)
        lines.push_back(differenceLine("viewport", showList(expected.viewport, Shown::Number),
                                       showList(actual.viewport, Shown::Number)));
    return lines;
}

// Delegates to describeDifferences, so equality and the printed report cannot disagree. Unequal
// snapshots pay for building the text.
bool operator==(const GLStateSnapshot& a, const GLStateSnapshot& b) { return describeDifferences(a, b).empty(); }

// The values set here match the initial values of the GLStateSnapshot members; change both
// together. Needs a current context with its entry points loaded.
void setHostDefaultState() {
    glUseProgram(0);
    const int units = checkedTextureUnits();
    for (int unit = 0; unit < units; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        // Each target has its own binding on a unit, so clearing one leaves the other ten in
        // place.
        for (GLenum target : kTextureTargets) glBindTexture(target, 0);
        glBindSampler(static_cast<GLuint>(unit), 0);
    }
    // The loop ends on the last unit probed, so unit 0 has to be selected again.
    glActiveTexture(GL_TEXTURE0);

    // The element array binding belongs to the vertex array, so unbind that first.
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Clears indexed point 0, the one captureGLState records; binding to the general target alone
    // would leave it set.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);

    // A core context accepts only GL_FRONT_AND_BACK here.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // ONE and ZERO make the source replace the destination. Factors and equations are set although
    // blending is off, because the snapshot compares them regardless of the enable flag.
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // The depth function and mask are likewise compared even while the depth test is disabled.
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
}

}  // namespace hostlib
