// The OpenGL 1.1 functions the plugin calls directly (GLEW loads everything newer).
#pragma once

namespace ffglex {

// True when every one of them can be called on the current context. Windows and Linux link
// them (GL11Functions_linked.cpp); macOS looks them up in OpenGL.framework
// (GL11Functions_cgl.cpp), so that a missing one fails InitGL instead of a later call.
bool bindGL11Functions();

}  // namespace ffglex
