// Runs the simulation shader for one debris frame (four stage passes reading one state set,
// as the plugin chains them) and compares a GPU state with the reference's.
#pragma once

#include "tests/shaders/PassRunner.h"
#include "SimulationReference.h"

#include <gtest/gtest.h>

namespace debris_test {

// The debris passes run through the shared pass runner.
using shader_probe::passContextReady;
using shader_probe::PassImage;
using shader_probe::PassInputs;
using shader_probe::PassTextureInput;
using shader_probe::ShaderPass;

// The texture formats the plugin gives the simulation: an RGBA8 canvas, half-float fields,
// float state. Scenes hold their fields already rounded to these formats.
constexpr GLenum kCanvasFormat = GL_RGBA8;
constexpr GLenum kFieldFormat = GL_RGBA16F;
constexpr GLenum kStateFormat = GL_RGBA32F;

// Rounds every texel to what `format` stores, so CPU and GPU read the same numbers.
TexelImage storedAs(TexelImage image, GLenum format);

// One debris frame on the GPU: stages 0..3, each writing one state kind from `in`. The next
// frame uploads the read-back again: float32 both ways, so this is bit for bit the plugin's
// ping-pong between state sets.
bool gpuSimulationStep(ShaderPass& pass, const DebrisState& in, const SimulationInputs& inputs, DebrisState* out,
                       std::string* error);

struct StateTolerance {
    double absolute;
    double relative;
};

// Every component of every piece within tolerance; the message names the worst ones.
::testing::AssertionResult statesMatch(const DebrisState& gpu, const DebrisState& cpu, StateTolerance tolerance);

}  // namespace debris_test
