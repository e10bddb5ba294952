// Ctrl-C (SIGINT), SIGTERM and a hang-up (SIGHUP) only raise a flag: the render loop sees it, stops the ffmpeg
// children and removes its temporary output before the tool exits.
#pragma once

namespace qprender {

// Also ignores SIGPIPE, so that an encoder that died shows up as a failed write.
void installInterruptHandlers();
bool interruptRequested();

}  // namespace qprender
