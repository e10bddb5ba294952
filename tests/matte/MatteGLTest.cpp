/*
 * Shares one headless GL context across a test suite, and reads float textures back for the tests
 * to compare.
 */
#include "MatteGLTest.h"

#include "tools/hostlib/ScopedGLState.h"

#include <string>

namespace qp::test {

std::unique_ptr<hostlib::HeadlessGLContext> MatteGLTest::context_;

void MatteGLTest::SetUpTestSuite()
{
    std::string error;
    context_ = hostlib::HeadlessGLContext::create(&error);
    ASSERT_TRUE(context_) << error;
    // The context must be current before the GL functions are loaded.
    ASSERT_TRUE(context_->makeCurrent());
    ASSERT_TRUE(hostlib::loadGLFunctions(&error)) << error;
}

void MatteGLTest::TearDownTestSuite()
{
    hostlib::HeadlessGLContext::clearCurrent();
    context_.reset();
}

std::vector<std::array<float, 4>> readTexels(GLuint texture, int width, int height)
{
    std::vector<std::array<float, 4>> texels(static_cast<size_t>(width) * height);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    {
        // The inner scope ends this binding before the framebuffer is deleted.
        hostlib::ScopedFramebufferBinding bound(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // Four floats per texel fill one array each; the first row is the texture's row 0.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
    }
    glDeleteFramebuffers(1, &framebuffer);
    return texels;
}

}  // namespace qp::test
