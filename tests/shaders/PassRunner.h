// Runs one pass shader the way the plugin draws its passes: the pass vertex shader and the
// fragment text read from the source tree at run time, textures of the formats the plugin
// uses, a full-target quad, and the target read back as floats. Needs nothing but a headless
// context; every GL object of a draw is created and released inside the draw.
#pragma once

#include "tests/shaders/MainProgramText.h"
#include "tests/shaders/ProbeGLObjects.h"
#include "tests/shaders/ProbeSuite.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace shader_probe {

// RGBA texels, bottom row first. GL converts them to `format` on upload, so data for
// GL_RGBA8 should already be multiples of 1/255 and data for GL_RGBA16F half floats when a
// test wants the CPU and GPU to see the same numbers. A GL_RGBA32UI texture takes `words`
// instead, four per texel, with nearest filtering.
struct PassTextureInput {
    std::string sampler;
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA32F;
    std::vector<float> rgba;
    std::vector<uint32_t> words;
};

struct PassInputs {
    // 0: the quad once; more: that many instances of it (gl_InstanceID).
    int instances = 0;
    // The target's contents before the draw (RGBA floats of its size); cleared when empty.
    std::vector<float> targetBefore;
    std::map<std::string, float> floats;
    std::map<std::string, std::array<float, 2>> vec2s;
    std::map<std::string, int> ints;
    std::vector<PassTextureInput> textures;
};

// Read-back of a draw; pixel (x, y) counted from the bottom left. A GL_RGBA32UI target is read
// into `words`, every other one into `rgba`.
struct PassImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
    std::vector<uint32_t> words;
    const float* at(int x, int y) const { return &rgba[4 * (static_cast<size_t>(y) * width + x)]; }
    const uint32_t* wordsAt(int x, int y) const { return &words[4 * (static_cast<size_t>(y) * width + x)]; }
};

// The shader probes' program-wide context, made current: the passes run on it.
inline bool passContextReady(std::string* error) { return probeContext(error) != nullptr; }

class ShaderPass {
public:
    // Compiles the given fragment file of the source tree with shaders/pass.vert.glsl or, when
    // named, another vertex file.
    bool create(const std::string& fragmentPath, std::string* error,
                const std::string& vertexPath = "shaders/pass.vert.glsl");
    // The same with the fragment text given directly (for checks of the harness itself).
    bool createFromText(const std::string& fragmentText, std::string* error,
                        const std::string& vertexPath = "shaders/pass.vert.glsl");
    void release();
    bool created() const { return program_.name() != 0; }
    // Whether the linked program reads the uniform (the compiler drops the ones it does not).
    bool hasUniform(const std::string& name) const;

    // Draws into a width × height target of targetFormat. Every uniform is zeroed first; naming
    // a uniform or sampler the program does not have, or leaving one of its samplers without a
    // texture, is an error, so a misspelt or forgotten input cannot pass unnoticed.
    bool run(int width, int height, GLenum targetFormat, const PassInputs& inputs, PassImage* image,
             std::string* error);

private:
    bool check(const PassInputs& inputs, std::string* error) const;
    bool draw(int width, int height, GLenum targetFormat, const PassInputs& inputs, PassImage* image);

    ProbeProgram program_;
    ProbeQuad quad_;
    std::vector<ActiveUniform> uniforms_;
    std::vector<ActiveUniform> samplers_;
};

}  // namespace shader_probe
