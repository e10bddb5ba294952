// The headless context: a real 4.1+ core context, independent of every other context.
#include "HostGLTest.h"

#include <GL/glew.h>

namespace hostlib_test {
namespace {

using ContextTest = HostGLTest;

// The bind matters: glIsTexture returns false for a name that was generated but never bound.
GLuint makeBoundTexture() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

TEST_F(ContextTest, IsACoreProfileOfAtLeast41) {
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // The version is folded into one number, so 4.1 gives 41 and 4.6 gives 46, while 3.3 gives 33
    // and fails.
    EXPECT_GE(major * 10 + minor, 41);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_FALSE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
}

TEST_F(ContextTest, SecondContextSharesNoObjects) {
    // Passing null for the error is fine because SetUp has already asserted that this context
    // exists.
    hostlib::HeadlessGLContext* first = sharedContext(nullptr);
    std::string error;
    std::unique_ptr<hostlib::HeadlessGLContext> second = hostlib::HeadlessGLContext::create(&error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_NE(second->nativeHandle(), nullptr);
    EXPECT_NE(second->nativeHandle(), first->nativeHandle());

    const GLuint texture = makeBoundTexture();
    ASSERT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(second->makeCurrent());
    EXPECT_FALSE(glIsTexture(texture)) << "the second context sees the first one's texture";
    // The texture must be deleted in the context that owns it; in the second one, glDeleteTextures
    // would silently ignore the unknown name and the texture would leak.
    ASSERT_TRUE(first->makeCurrent());
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);
}

TEST_F(ContextTest, ClearingAndDestroyingLeaveNoContextCurrent) {
    hostlib::HeadlessGLContext* first = sharedContext(nullptr);
    hostlib::HeadlessGLContext::clearCurrent();
    EXPECT_EQ(glGetString(GL_VERSION), nullptr) << "a context is still current after clearCurrent";
    ASSERT_TRUE(first->makeCurrent());
    EXPECT_NE(glGetString(GL_VERSION), nullptr);

    std::unique_ptr<hostlib::HeadlessGLContext> second = hostlib::HeadlessGLContext::create(nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->makeCurrent());
    // The context is destroyed while current, which is the case under test.
    second.reset();
    EXPECT_EQ(glGetString(GL_VERSION), nullptr) << "the destroyed context is still current";
    // The fixture's TearDown still reads GL errors, so a context must be current when the test
    // ends.
    ASSERT_TRUE(first->makeCurrent());
}

}  // namespace
}  // namespace hostlib_test
