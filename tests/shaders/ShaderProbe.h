// Evaluates GLSL on the GPU for tests: compiles one main program, draws a small frame into
// an RGBA32F target with the given uniforms and textures, and reads the floats back.
// Needs a current GL 4.1+ context with GLEW loaded; leaves the GL state as it found it and
// deletes every object of a draw before returning.
#pragma once

#include "MainProgramText.h"
#include "ProbeGLObjects.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace shader_probe {

// RGBA32F data for one sampler2D uniform of the program, width × height texels, bottom row first.
struct ProbeTextureInput {
    std::string sampler;
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
};

// Values for one draw. Every uniform is reset to zero before each draw; "resolution" then
// defaults to the frame size and "maxUV" to (1, 1), as the host sets them. Samplers without
// a texture here read a 1×1 transparent black texture. Naming a uniform or sampler the
// program does not use is an error, so a misspelt input cannot pass unnoticed.
struct ProbeInputs {
    std::map<std::string, std::vector<float>> floats;  // 1 to 4 values: float .. vec4
    std::map<std::string, int> ints;
    std::vector<ProbeTextureInput> textures;
};

// Read-back of a draw: pixel (x, y) counted from the bottom left.
struct ProbeImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
    std::array<float, 4> at(int x, int y) const;
};

class ShaderProbe {
public:
    bool create(const MainProgramTexts& texts, std::string* error);
    // Frames are limited to 256 × 256: the rasteriser under test may be a CPU one.
    bool render(int width, int height, const ProbeInputs& inputs, ProbeImage* image, std::string* error);
    void release();
    bool created() const { return program_.name() != 0; }

private:
    const ActiveUniform* findUniform(const std::string& name) const;
    bool checkInputs(int width, int height, const ProbeInputs& inputs, std::string* error) const;
    void setUniforms(int width, int height, const ProbeInputs& inputs) const;
    bool draw(int width, int height, const ProbeInputs& inputs, ProbeImage* image);

    ProbeProgram program_;
    ProbeQuad quad_;
    ProbeTexture blank_;
    std::vector<ActiveUniform> uniforms_;
    std::vector<ActiveUniform> samplers_;
};

}  // namespace shader_probe
