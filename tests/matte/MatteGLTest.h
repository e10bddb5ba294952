// What the matte's GL tests share: one headless context for a test suite, made current before
// its first test, and reading a float texture back.
#pragma once

#include "tools/hostlib/HeadlessGL.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace qp::test {

class MatteGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

private:
    static std::unique_ptr<hostlib::HeadlessGLContext> context_;
};

// A 2D texture's level 0, RGBA floats, rows as GL numbers them.
std::vector<std::array<float, 4>> readTexels(GLuint texture, int width, int height);

}  // namespace qp::test
