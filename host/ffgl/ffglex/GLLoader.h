// Loads the GL entry points through GLEW once a host context is current.
#pragma once

namespace ffglex {

// True when every entry point the plugin needs is available on the current context.
// Safe to call on every InitGL: GLEW re-reads the pointers of whatever context is current.
bool loadGLFunctions();

// Consumes GL errors raised during a plugin call so that none reaches the host.
void drainGLErrors();

}  // namespace ffglex
