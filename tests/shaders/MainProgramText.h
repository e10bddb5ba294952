// The main program's texts as the plugin builds them, read from the source tree, so a
// probe compiles exactly the library and wrappers that ship.
#pragma once

#include <string>
#include <vector>

namespace shader_probe {

// The plugin's parameter names in host order; each becomes a float uniform.
const std::vector<std::string>& hostParameterNames();

// A file of the source tree (path relative to its root), or false with *error filled.
bool readSourceText(const std::string& relativePath, std::string* text, std::string* error);

struct MainProgramTexts {
    std::string vertex;    // the host's effect vertex shader
    std::string fragment;  // SDK header, parameter uniforms, assembled effect source
};

// Builds the main program around effectBody (a stand-alone effect text with a "void main()")
// the way the plugin does: header, one "uniform float <Name>;" per parameter, then the
// framework assembly. The post-processing switches are off, so fragColor is the body's own.
bool buildMainProgram(const std::string& effectBody, MainProgramTexts* texts, std::string* error);

}  // namespace shader_probe
