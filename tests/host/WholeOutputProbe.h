// Probed frames read back whole: for targets that are not 480 × fh (the stabilised input and the
// reveal field follow the input's size) and for tests that also look at the picture around the
// probed corner.
#pragma once

#include "tests/host/MaskFieldReference.h"
#include "tests/host/PluginTestSupport.h"

namespace qptest {

// One frame with QP_PROBE = probe; the GL_RGBA32F output is cleared to -1 first, so that what
// neither the picture nor the probe wrote stays negative. Returns every pixel, bottom row first.
std::vector<float> processAndReadWhole(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
                                       hostlib::HostFramebuffer& output, const hostlib::ViewportStruct& viewport,
                                       const char* probe);

// The width × height pixels at the output's origin, where the probe copies its target.
maskref::Texture lowerLeft(const std::vector<float>& pixels, uint32_t outputWidth, int width, int height);

}  // namespace qptest
