#include "Interrupt.h"

#include <csignal>

namespace qprender {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

}  // namespace

void installInterruptHandlers()
{
    struct sigaction action { };
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read from ffmpeg returns EINTR and the loop notices at once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal hangs up: the render stops and cleans up as after Ctrl-C.
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool interruptRequested() { return interrupted != 0; }

}  // namespace qprender
