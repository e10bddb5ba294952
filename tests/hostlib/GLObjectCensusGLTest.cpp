// The census sees one more object of exactly the created kind, and none once it is deleted.
#include "HostGLTest.h"

#include "hostlib/GLObjectCensus.h"

#include <GL/glew.h>

namespace hostlib_test {
namespace {

// One row per kind of GL object. The count field is a pointer to member, so a single test body can
// raise the matching census field for whichever row it is given.
struct ObjectKind {
    const char* label;
    GLuint (*create)();
    void (*destroy)(GLuint);
    int hostlib::GLObjectCensus::*count;
};

// Failure messages name the row rather than dumping its bytes.
void PrintTo(const ObjectKind& row, std::ostream* out) { *out << row.label; }

const ObjectKind kKinds[] = {
    {"Texture",
     [] {
         GLuint name = 0;
         glGenTextures(1, &name);
         // glGenTextures only reserves a name; the texture object comes into being at its first
         // bind. Unbinding straight away leaves no binding behind, so the later delete removes the
         // object at once. The other rows that generate a name and then bind it work the same way.
         glBindTexture(GL_TEXTURE_2D, name);
         glBindTexture(GL_TEXTURE_2D, 0);
         return name;
     },
     [](GLuint name) { glDeleteTextures(1, &name); }, &hostlib::GLObjectCensus::textures},
    {"Framebuffer",
     [] {
         GLuint name = 0;
         glGenFramebuffers(1, &name);
         glBindFramebuffer(GL_FRAMEBUFFER, name);
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
         return name;
     },
     [](GLuint name) { glDeleteFramebuffers(1, &name); }, &hostlib::GLObjectCensus::framebuffers},
    {"Renderbuffer",
     [] {
         GLuint name = 0;
         glGenRenderbuffers(1, &name);
         glBindRenderbuffer(GL_RENDERBUFFER, name);
         glBindRenderbuffer(GL_RENDERBUFFER, 0);
         return name;
     },
     [](GLuint name) { glDeleteRenderbuffers(1, &name); }, &hostlib::GLObjectCensus::renderbuffers},
    {"Program", [] { return glCreateProgram(); }, [](GLuint name) { glDeleteProgram(name); },
     &hostlib::GLObjectCensus::programs},
    {"Shader", [] { return glCreateShader(GL_FRAGMENT_SHADER); }, [](GLuint name) { glDeleteShader(name); },
     &hostlib::GLObjectCensus::shaders},
    {"Buffer",
     [] {
         GLuint name = 0;
         glGenBuffers(1, &name);
         glBindBuffer(GL_ARRAY_BUFFER, name);
         glBindBuffer(GL_ARRAY_BUFFER, 0);
         return name;
     },
     [](GLuint name) { glDeleteBuffers(1, &name); }, &hostlib::GLObjectCensus::buffers},
    {"VertexArray",
     [] {
         GLuint name = 0;
         glGenVertexArrays(1, &name);
         glBindVertexArray(name);
         glBindVertexArray(0);
         return name;
     },
     [](GLuint name) { glDeleteVertexArrays(1, &name); }, &hostlib::GLObjectCensus::vertexArrays},
    {"Query",
     [] {
         GLuint name = 0;
         glGenQueries(1, &name);
         // A query name becomes an object when a query is first begun on it, so an empty begin and
         // end pair stands in for the bind used by other rows.
         glBeginQuery(GL_SAMPLES_PASSED, name);
         glEndQuery(GL_SAMPLES_PASSED);
         return name;
     },
     [](GLuint name) { glDeleteQueries(1, &name); }, &hostlib::GLObjectCensus::queries},
    {"Sampler",
     [] {
         GLuint name = 0;
         glGenSamplers(1, &name);
         glBindSampler(0, name);
         glBindSampler(0, 0);
         return name;
     },
     [](GLuint name) { glDeleteSamplers(1, &name); }, &hostlib::GLObjectCensus::samplers},
};

class CensusTest : public HostGLTest, public ::testing::WithParamInterface<ObjectKind> {};

TEST_P(CensusTest, CountsACreatedObjectOfItsKindOnlyUntilDeleted) {
    const ObjectKind& kind = GetParam();
    // Counts are taken relative to this snapshot because the context is shared by the whole
    // program and may already hold objects.
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();

    const GLuint name = kind.create();
    ASSERT_NE(name, 0u);
    const hostlib::GLObjectCensus during = hostlib::countGLObjects();
    // The whole census is compared, not just one field. If textures stood at 3 before, expected
    // holds 4 textures and every other count unchanged, so a kind counted under two fields fails
    // here.
    hostlib::GLObjectCensus expected = before;
    ++(expected.*kind.count);
    EXPECT_TRUE(during == expected) << "before: " << hostlib::describe(before) << "\nduring: " << hostlib::describe(during);

    kind.destroy(name);
    const hostlib::GLObjectCensus after = hostlib::countGLObjects();
    EXPECT_TRUE(after == before) << "before: " << hostlib::describe(before) << "\nafter: " << hostlib::describe(after);
}

// The label becomes part of the test name, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, CensusTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<ObjectKind>& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace hostlib_test
