// The state check: each fault a plugin can leave behind is reported as exactly the lines that
// name it, capturing disturbs nothing, and the host default state is GL's own initial state.
#include "HostGLTest.h"

#include "hostlib/GLCallCheck.h"
#include "hostlib/GLStateCheck.h"
#include "hostlib/HeadlessGL.h"

#include <GL/glew.h>

#include <functional>
#include <string>
#include <vector>

namespace hostlib_test {
namespace {

// GL objects a fault can leave bound.
struct Objects {
    // Zero means no object. The glDelete calls ignore zero, so a default Objects can go through
    // deleteObjects without effect.
    GLuint program = 0, texture = 0, cubeTexture = 0, vertexArray = 0, buffer = 0, sampler = 0, framebuffer = 0;
};

// Compile status is not queried here. A shader that fails to compile makes the link fail, and
// glUseProgram on an unlinked program raises GL_INVALID_OPERATION, which the fault test asserts
// against.
GLuint compileShader(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

Objects createObjects() {
    Objects objects;
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n");
    const GLuint fragment =
        compileShader(GL_FRAGMENT_SHADER, "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
    objects.program = glCreateProgram();
    glAttachShader(objects.program, vertex);
    glAttachShader(objects.program, fragment);
    glLinkProgram(objects.program);
    // An attached shader is only flagged by glDeleteShader and lives on with the program.
    // Detaching first lets the two deletes below free the shaders at once.
    glDetachShader(objects.program, vertex);
    glDetachShader(objects.program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glGenTextures(1, &objects.texture);
    // The cube map needs its own name because a texture's target is fixed by its first bind.
    // Binding one name to both GL_TEXTURE_2D and GL_TEXTURE_CUBE_MAP would raise
    // GL_INVALID_OPERATION. These names become objects only when a fault binds them.
    glGenTextures(1, &objects.cubeTexture);
    glGenVertexArrays(1, &objects.vertexArray);
    glGenBuffers(1, &objects.buffer);
    glGenSamplers(1, &objects.sampler);
    glGenFramebuffers(1, &objects.framebuffer);
    return objects;
}

// Needs the context that created the objects to be current. Resetting the struct to zeros at the
// end makes a second call harmless.
void deleteObjects(Objects& objects) {
    glDeleteProgram(objects.program);
    glDeleteTextures(1, &objects.texture);
    glDeleteTextures(1, &objects.cubeTexture);
    glDeleteVertexArrays(1, &objects.vertexArray);
    glDeleteBuffers(1, &objects.buffer);
    glDeleteSamplers(1, &objects.sampler);
    glDeleteFramebuffers(1, &objects.framebuffer);
    objects = Objects();
}

// One way of leaving state changed. The leave function must be valid GL that raises no error, and
// expectedLines must follow the order in which describeDifferences reports, since the test
// compares line by line.
struct Fault {
    const char* label;
    std::function<void(const Objects&)> leave;
    // The reported lines, each given by its start (object names vary from run to run).
    std::vector<std::string> expectedLines;
};

// Failure messages name the row rather than dumping its bytes.
void PrintTo(const Fault& row, std::ostream* out) { *out << row.label; }

// The table is built on the first call and then shared by the parameterised test and the
// fresh-context test. Building it makes no GL call; the lambdas need a current context only when
// they run.
const std::vector<Fault>& faults() {
    static const std::vector<Fault> table = {
        {"ProgramLeftBound", [](const Objects& o) { glUseProgram(o.program); }, {"program: expected 0, got "}},
        {"BlendFuncChanged",
         [](const Objects&) { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         {"blend src rgb: expected GL_ONE, got GL_SRC_ALPHA", "blend dst rgb: expected GL_ZERO, got GL_ONE_MINUS_SRC_ALPHA",
          "blend src alpha: expected GL_ONE, got GL_SRC_ALPHA",
          "blend dst alpha: expected GL_ZERO, got GL_ONE_MINUS_SRC_ALPHA"}},
        {"TextureLeftOnUnit3",
         [](const Objects& o) {
             glActiveTexture(GL_TEXTURE3);
             glBindTexture(GL_TEXTURE_2D, o.texture);
             // Going back to unit 0 keeps the active unit out of the report, so that the binding
             // on unit 3 is the only difference.
             glActiveTexture(GL_TEXTURE0);
         },
         {"texture unit 3 GL_TEXTURE_2D binding: expected 0, got "}},
        {"ViewportChanged", [](const Objects&) { glViewport(1, 2, 3, 4); },
         {"viewport: expected (0, 0, 64, 32), got (1, 2, 3, 4)"}},
        {"CubeMapLeftOnLastCheckedUnit",
         [](const Objects& o) {
             // Units count from 0, so GL_TEXTURE31 is the 32nd unit. A capture loop that stopped
             // one unit short would miss this row.
             glActiveTexture(GL_TEXTURE31);
             glBindTexture(GL_TEXTURE_CUBE_MAP, o.cubeTexture);
             glActiveTexture(GL_TEXTURE0);
         },
         {"texture unit 31 GL_TEXTURE_CUBE_MAP binding: expected 0, got "}},
        {"SamplerLeftOnUnit2", [](const Objects& o) { glBindSampler(2, o.sampler); },
         {"texture unit 2 sampler binding: expected 0, got "}},
        {"ActiveUnitLeftAt5", [](const Objects&) { glActiveTexture(GL_TEXTURE5); },
         {"active texture unit: expected GL_TEXTURE0, got GL_TEXTURE5"}},
        {"VertexArrayLeftBound", [](const Objects& o) { glBindVertexArray(o.vertexArray); },
         {"vertex array: expected 0, got "}},
        {"ArrayBufferLeftBound", [](const Objects& o) { glBindBuffer(GL_ARRAY_BUFFER, o.buffer); },
         {"array buffer: expected 0, got "}},
        {"UniformBufferLeftBound", [](const Objects& o) { glBindBuffer(GL_UNIFORM_BUFFER, o.buffer); },
         {"uniform buffer: expected 0, got "}},
        {"UniformBlockPointLeftBound",
         [](const Objects& o) {
             glBindBufferBase(GL_UNIFORM_BUFFER, 0, o.buffer);
             // glBindBufferBase sets both the indexed binding point and the general
             // GL_UNIFORM_BUFFER binding. Clearing the general one leaves only block binding 0 to
             // report; otherwise a second line would appear.
             glBindBuffer(GL_UNIFORM_BUFFER, 0);
         },
         {"uniform block binding 0: expected 0, got "}},
        {"PixelUnpackBufferLeftBound", [](const Objects& o) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.buffer); },
         {"pixel unpack buffer: expected 0, got "}},
        {"DrawFramebufferLeftBound", [](const Objects& o) { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.framebuffer); },
         {"draw framebuffer: expected 0, got "}},
        {"BlendLeftOnWithSubtract",
         [](const Objects&) {
             glEnable(GL_BLEND);
             // glBlendEquation sets the colour and alpha equations together, so this row expects
             // two equation lines besides the one for the enable.
             glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
         },
         {"blend enabled: expected false, got true", "blend equation rgb: expected GL_FUNC_ADD, got GL_FUNC_REVERSE_SUBTRACT",
          "blend equation alpha: expected GL_FUNC_ADD, got GL_FUNC_REVERSE_SUBTRACT"}},
        {"DepthLeftOnAndReadOnly",
         [](const Objects&) {
             glEnable(GL_DEPTH_TEST);
             glDepthMask(GL_FALSE);
             glDepthFunc(GL_LEQUAL);
         },
         {"depth test enabled: expected false, got true", "depth mask: expected true, got false",
          "depth func: expected GL_LESS, got GL_LEQUAL"}},
        {"ColourMaskWithoutAlpha", [](const Objects&) { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); },
         {"colour mask: expected (true, true, true, true), got (true, true, true, false)"}},
        {"WireframeAndCulling",
         [](const Objects&) {
             glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
             glEnable(GL_CULL_FACE);
             glFrontFace(GL_CW);
         },
         {"polygon mode: expected GL_FILL, got GL_LINE", "cull face enabled: expected false, got true",
          "front face: expected GL_CCW, got GL_CW"}},
        {"ScissorAndStencilLeftOn",
         [](const Objects&) {
             glEnable(GL_SCISSOR_TEST);
             glEnable(GL_STENCIL_TEST);
         },
         {"scissor test enabled: expected false, got true", "stencil test enabled: expected false, got true"}},
    };
    return table;
}

class StateFaultTest : public HostGLTest, public ::testing::WithParamInterface<Fault> {
protected:
    void SetUp() override {
        HostGLTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so control still
        // arrives here. Without this check, createObjects would call GL with no usable context.
        if (!HasFatalFailure()) objects_ = createObjects();
    }
    void TearDown() override {
        // This runs even when an ASSERT ended the test early, so the fault may still be in place.
        // State goes back before the objects are deleted, because a program still in use would
        // only be flagged for deletion. The base TearDown comes last so that it also reports
        // errors raised by this cleanup.
        hostlib::setHostDefaultState();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteObjects(objects_);
        HostGLTest::TearDown();
    }
    Objects objects_;
};

TEST_P(StateFaultTest, IsReportedAsExactlyItsLinesAndUndoneByTheHostDefaults) {
    const Fault& fault = GetParam();
    // Taken before the fault, this snapshot serves twice: as the expected side of the differences,
    // and as the state that the host defaults must bring back at the end.
    const hostlib::GLStateSnapshot before = hostlib::captureGLState();
    fault.leave(objects_);
    // An invalid call would leave the state unchanged and make the row test nothing, so this stops
    // the test before the comparison.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the fault itself is not valid GL";

    const std::vector<std::string> lines = hostlib::describeDifferences(before, hostlib::captureGLState());
    // Equality and describeDifferences are separate answers to the same question, so both must
    // notice the fault.
    EXPECT_FALSE(before == hostlib::captureGLState());
    // This has to be fatal, because the loop below indexes expectedLines by the position in lines.
    ASSERT_EQ(lines.size(), fault.expectedLines.size()) << ::testing::PrintToString(lines);
    // Calling rfind with position 0 can match only at the start, so a result of 0 means "begins
    // with". For example, "program: expected 0, got 7" passes against "program: expected 0, got ".
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind(fault.expectedLines[i], 0), 0u) << "line " << i << ": " << lines[i];

    hostlib::setHostDefaultState();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The framebuffer binding and viewport are set by hand to the values HostGLTest::SetUp gave
    // them, since the before snapshot was taken with those.
    glViewport(0, 0, 64, 32);
    EXPECT_EQ(hostlib::describeDifferences(before, hostlib::captureGLState()), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Faults, StateFaultTest, ::testing::ValuesIn(faults()),
                         [](const ::testing::TestParamInfo<Fault>& row) { return std::string(row.param.label); });

using StateCheckTest = HostGLTest;

TEST_F(StateCheckTest, CapturingPutsTheActiveUnitBack) {
    Objects objects = createObjects();
    // A unit other than 0 is needed here: a capture that walks the units and finishes on unit 0
    // would pass unnoticed if the test had started there.
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, objects.texture);
    const hostlib::GLStateSnapshot first = hostlib::captureGLState();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE5);
    // The outer index is the texture unit; inner index 1 is the GL_TEXTURE_2D binding.
    EXPECT_EQ(first.textureBindings.at(5).at(1), static_cast<GLint>(objects.texture));
    // A second capture equal to the first shows that capturing changed nothing the snapshot
    // records.
    EXPECT_TRUE(first == hostlib::captureGLState());
    hostlib::setHostDefaultState();
    deleteObjects(objects);
}

// GL's initial state of a fresh context is the contract state a host guarantees, so a dirtied
// context put back with setHostDefaultState must match a fresh one.
TEST_F(StateCheckTest, HostDefaultsMatchAFreshContext) {
    std::string error;
    std::unique_ptr<hostlib::HeadlessGLContext> fresh = hostlib::HeadlessGLContext::create(&error);
    ASSERT_NE(fresh, nullptr) << error;
    ASSERT_TRUE(fresh->makeCurrent());
    const hostlib::GLStateSnapshot initial = hostlib::captureGLState();
    // The shared context becomes current before the fresh one is destroyed, because destroying the
    // current context would leave none for the GL calls below.
    ASSERT_TRUE(sharedContext(nullptr)->makeCurrent());
    fresh.reset();

    Objects objects = createObjects();
    // The faults pile up with no reset between them, so the defaults have to undo them all at
    // once. Where two rows touch the same state, the later one wins: the active unit ends at 5.
    for (const Fault& fault : faults()) fault.leave(objects);
    hostlib::setHostDefaultState();
    // Framebuffer and viewport come from the fresh snapshot instead of the fixture's values,
    // because a new context's initial viewport need not be 64 x 32.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(initial.drawFramebuffer));
    glViewport(initial.viewport[0], initial.viewport[1], initial.viewport[2], initial.viewport[3]);
    EXPECT_EQ(hostlib::describeDifferences(initial, hostlib::captureGLState()), std::vector<std::string>());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    deleteObjects(objects);
}

TEST_F(StateCheckTest, CallAndCheckBlamesTheCallNotTheCaller) {
    // Changing state and putting it back is clean.
    const hostlib::CallReport clean = hostlib::callAndCheck([] {
        glEnable(GL_BLEND);
        glActiveTexture(GL_TEXTURE7);
        glDisable(GL_BLEND);
        glActiveTexture(GL_TEXTURE0);
    });
    EXPECT_TRUE(clean.clean()) << clean.describe();

    glEnable(0xDEAD);  // the caller's own error, pending before the call
    const hostlib::CallReport faulty = hostlib::callAndCheck([] {
        glEnable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, 12345);  // never generated: GL_INVALID_OPERATION in core
    });
    EXPECT_FALSE(faulty.clean());
    // The two error lists must stay apart: the GL_INVALID_ENUM raised before the call is recorded
    // but not charged to it, while the failed bind inside the call is.
    EXPECT_EQ(faulty.errorsPendingBefore, std::vector<GLenum>{GL_INVALID_ENUM});
    EXPECT_EQ(faulty.glErrors, std::vector<GLenum>{GL_INVALID_OPERATION});
    // The rejected bind changes no binding, so blending is the only state difference.
    EXPECT_EQ(faulty.stateDifferences, std::vector<std::string>{"blend enabled: expected false, got true"});
    glDisable(GL_BLEND);

    // An int does not derive from std::exception, so only a catch-all handler can turn it into a
    // report. If it got past callAndCheck, the test itself would fail.
    const hostlib::CallReport throwing = hostlib::callAndCheck([] { throw 42; });
    EXPECT_TRUE(throwing.exceptionEscaped);
    EXPECT_FALSE(throwing.clean());
}

}  // namespace
}  // namespace hostlib_test
