// Ctrl-C, SIGTERM and a hang-up all only ask the render to stop (it then removes its temporary
// output); none of them ends the process on the spot. Each signal goes to a child process, so
// that a missing handler ends the child and not the test.
#include "Interrupt.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace qprender {
namespace {

TEST(Interrupt, EverySignalThatEndsARenderOnlyRaisesTheFlag)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            installInterruptHandlers();
            const bool before = interruptRequested();
            ::raise(signal);
            ::_exit(!before && interruptRequested() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal;
    }
}

}  // namespace
}  // namespace qprender
