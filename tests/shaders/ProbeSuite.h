// GoogleTest glue for the shader probes: one headless context for the test program and one
// compiled probe per test suite (the first draw of a new program is the slow part).
#pragma once

#include "ShaderProbe.h"

#include "hostlib/HeadlessGL.h"

#include <string>

namespace shader_probe {

// The program-wide context with GLEW loaded, made current; null with *error on failure.
// Never destroyed: tearing a context down during static destruction races the driver's own.
hostlib::HeadlessGLContext* probeContext(std::string* error);

// GLSL for effect bodies that take per-pixel arguments from a texture: argument r of the
// pixel at (x, y) is texel (x, y + r × probeRows) of "probeArgs".
extern const char* const kProbeArgumentsGlsl;

// Per-pixel arguments for kProbeArgumentsGlsl: width × height pixels, argumentsPerPixel vec4 each.
class ProbeArguments {
public:
    ProbeArguments(int width, int height, int argumentsPerPixel);
    void set(int x, int y, int argument, const std::array<float, 4>& value);
    // Adds the texture and the "probeRows" uniform to inputs.
    void addTo(ProbeInputs* inputs) const;

private:
    int width_;
    int height_;
    std::vector<float> rgba_;
};

// One probe program for a test suite. start() in SetUpTestSuite, stop() in TearDownTestSuite;
// a test asserts ready() first and then renders.
class ProbeSuite {
public:
    void start(const std::string& effectBody);
    void stop();
    bool ready() const { return probe_.created(); }
    const std::string& error() const { return error_; }
    // Renders, or records a test failure and returns an all-zero image of the requested size.
    ProbeImage render(int width, int height, const ProbeInputs& inputs);
    ShaderProbe& probe() { return probe_; }

private:
    ShaderProbe probe_;
    std::string error_;
};

}  // namespace shader_probe
