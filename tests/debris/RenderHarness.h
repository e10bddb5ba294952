// Runs the render shader over a small viewport and compares it with the reference pixel by
// pixel; also runs the atlas shader.
#pragma once

#include "DebrisPassRunner.h"
#include "RenderReference.h"

#include <gtest/gtest.h>

namespace debris_test {

// The render pass into a float target of width × height (the canvas may be smaller: it is
// then magnified, as with a render scale below 1).
bool gpuRender(DebrisPass& pass, const RenderInputs& inputs, int width, int height, PassImage* out, std::string* error);

// The reference over the same viewport, pixel centres as the quad interpolates them.
PassImage referenceRender(const RenderInputs& inputs, int width, int height);

// Every channel of every pixel within `tolerance`; the message names the worst pixels.
::testing::AssertionResult imagesMatch(const PassImage& gpu, const PassImage& want, double tolerance);

// The atlas pass into an RGBA8 target of the atlas size.
bool gpuAtlas(DebrisPass& pass, const TexelImage& canvas, const TexelImage& previousAtlas, const DebrisState& written,
              float aspect, PassImage* out, std::string* error);

}  // namespace debris_test
