// Which mask source the plugin's mask pass used, seen from the host's side: the bench's own
// glDrawArrays (MainDrawCapture.cpp) shows it every draw; a draw whose program has the mask
// pass's "maskMode" uniform and "personMatte" sampler is the mask pass, and its "maskMode" says
// the source (3 with the matte, not its few-texel stand-in, on its unit: the person matte).
// Counts nothing until armed.
#pragma once

#include <GL/glew.h>

namespace qpbench {

void armMaskDrawWatch();
// Whether a mask pass drew with the person matte since the last arming; disarms.
bool takeMatteDrawn();
// Called for every draw of the process.
void noteDrawForMaskWatch();

}  // namespace qpbench
