/*
 * Gives GL tests one lazily created headless context and brackets each test with a known state.
 * SetUp makes the context current, applies the defaults, then drains errors last, so that only the
 * test's own errors reach TearDown, which reports each as a failure.
 */
#include "HostGLTest.h"

#include "hostlib/GLCallCheck.h"
#include "hostlib/GLStateCheck.h"

#include <GL/glew.h>

namespace hostlib_test {

hostlib::HeadlessGLContext* sharedContext(std::string* error) {
    static std::string failure;
    // Never destroyed: tearing a context down during static destruction races the driver's own.
    static hostlib::HeadlessGLContext* context = [] {
        std::unique_ptr<hostlib::HeadlessGLContext> created = hostlib::HeadlessGLContext::create(&failure);
        // GL functions are loaded only after makeCurrent succeeds, since loading needs a current
        // context. Either failure discards the context, and the null result is kept for all later
        // calls.
        if (created && (!created->makeCurrent() || !hostlib::loadGLFunctions(&failure))) {
            if (failure.empty()) failure = "cannot make the context current";
            created.reset();
        }
        return created.release();
    }();
    if (!context && error) *error = failure;
    return context;
}

void HostGLTest::SetUp() {
    std::string error;
    hostlib::HeadlessGLContext* context = sharedContext(&error);
    ASSERT_NE(context, nullptr) << error;
    ASSERT_TRUE(context->makeCurrent());
    hostlib::setHostDefaultState();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 64, 32);
    hostlib::drainGLErrors();
}

void HostGLTest::TearDown() {
    std::vector<GLenum> errors = hostlib::drainGLErrors();
    for (GLenum error : errors) ADD_FAILURE() << "GL error left pending: " << hostlib::glEnumName(error);
}

}  // namespace hostlib_test
