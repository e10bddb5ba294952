/*
 * Reads GLSL pieces from the source tree and joins them into one vertex and one fragment text. The
 * file reader supplies each piece, and the name list supplies the uniform declarations placed
 * between the SDK header and the assembled effect source.
 */
#include "MainProgramText.h"

#include "framework/ShaderAssembly.h"

#include <fstream>
#include <sstream>

#ifndef QP_SOURCE_DIR
#error "QP_SOURCE_DIR must name the project's source directory"
#endif

namespace shader_probe {

const std::vector<std::string>& hostParameterNames() {
    static const std::vector<std::string> kNames{
        "Xerox",      "Outline",     "Shapes",      "Paper",    "Rate",         "Background",
        "Volume_3D",  "Mix",         "Motion_Mode", "Motion",   "Motion_Sens",  "Motion_Decay",
        "Studio_3D",  "Debris",      "Collide",     "Ground",   "Material",     "Edge_Smooth",
        "Inertia",    "Scope",       "Mask_Source", "Luma_Key", "Render_Scale"};
    return kNames;
}

// A null error is accepted, but text must be valid; it stays untouched when the file can't be
// opened.
bool readSourceText(const std::string& relativePath, std::string* text, std::string* error) {
    const std::string path = std::string(QP_SOURCE_DIR) + "/" + relativePath;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    *text = content.str();
    return true;
}

// The reads stop at the first failure, so error names that file. By then texts->vertex may already
// be replaced, while texts->fragment changes only on success.
bool buildMainProgram(const std::string& effectBody, MainProgramTexts* texts, std::string* error) {
    std::string header, preamble, wrappers, matteRead, library, mainWrapper;
    if (!readSourceText("host/ffgl/glsl/effect.vert.glsl", &texts->vertex, error) ||
        !readSourceText("host/ffgl/glsl/effect_header.glsl", &header, error) ||
        !readSourceText("shaders/preamble.glsl", &preamble, error) ||
        !readSourceText("shaders/math_wrappers.glsl", &wrappers, error) ||
        !readSourceText("shaders/person_matte.glsl", &matteRead, error) ||
        !readSourceText("shaders/common.glsl", &library, error) ||
        !readSourceText("shaders/main_wrapper.glsl", &mainWrapper, error))
        return false;

    // GLSL needs declarations before use, so the matte text goes ahead of the library.
    library = matteRead + "\n" + library;
    const fx::AssemblyTexts pieces{preamble, wrappers, library, mainWrapper};
    std::string fragment = header;
    // Without this newline the first uniform would join the header's last line; the empty check
    // keeps back() valid.
    if (!fragment.empty() && fragment.back() != '\n') fragment.push_back('\n');
    for (const std::string& name : hostParameterNames()) fragment += "uniform float " + name + ";\n";
    fragment += fx::assembleEffectSource(effectBody, fx::AssemblyFlags{}, pieces);
    texts->fragment = std::move(fragment);
    return true;
}

}  // namespace shader_probe
