// The robustness tests run with every diagnostic on and the plugin clock on host time, set here
// before any test loads the plugin (stage timing is read when the library loads), so that the
// binary behaves the same under CTest and when started by hand.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("FX_PASS_TIMES", "", 1);  // stage timing: present, whatever its value
    setenv("FX_PERF", "", 1);        // the performance log...
    setenv("XDG_DOCUMENTS_DIR", QP_ROBUSTNESS_DOCUMENTS, 1);  // ...written into the build tree
    setenv("FX_DEMO_CLOCK", "", 1);  // the plugin clock follows host time: equal inputs, equal frames
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
