// A fixture for tests that need GL: one headless context for the whole test program, made
// current and put in the host's default state before each test; each test must end with no
// GL error pending.
#pragma once

#include "hostlib/HeadlessGL.h"

#include <gtest/gtest.h>

namespace hostlib_test {

// The program-wide context (created on first use, kept until the process ends), or null.
hostlib::HeadlessGLContext* sharedContext(std::string* error);

class HostGLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace hostlib_test
