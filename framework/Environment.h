// The plugin's environment switches, read from the process environment.
#pragma once

namespace fx {

// Present, with any value, even empty.
bool environmentVariableExists(const char* name);

}  // namespace fx
