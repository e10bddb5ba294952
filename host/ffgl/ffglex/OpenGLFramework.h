// macOS only: symbols of OpenGL.framework, opened at run time, since no Apple SDK stub of the
// framework is linked (the bundle depends on libSystem alone).
#pragma once

namespace ffglex {

// The address of `name` in OpenGL.framework, or nullptr when the framework or the symbol is
// missing. The framework is opened once per process and stays open.
void* openGLFrameworkSymbol(const char* name);

}  // namespace ffglex
