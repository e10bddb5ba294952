// Shared pieces of the robustness tests: parameter indices, the feature combinations that
// switch every part of the pipeline on, a moving test picture and a small host scene.
#pragma once

#include "tests/host/PluginTestSupport.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace robust {

namespace param {
constexpr uint32_t kShapes = 2;
constexpr uint32_t kVolume3D = 6;
constexpr uint32_t kMotionMode = 8;  // 0 "No Motion", 1 "Motion"
constexpr uint32_t kStudio3D = 12;
constexpr uint32_t kDebris = 13;
constexpr uint32_t kMaterial = 16;  // 4 "Leaf Paper"
constexpr uint32_t kEdgeSmooth = 17;
constexpr uint32_t kInertia = 18;
constexpr uint32_t kScope = 19;        // 0 "Full Frame", 1 "Person"
constexpr uint32_t kRenderScale = 22;  // 0 "Auto", 1 "Full", 2 "75%", 3 "50%"
constexpr uint32_t kCount = 23;
}  // namespace param

constexpr float kLeafPaper = 4.0f;
constexpr float kHalfScale = 3.0f;
constexpr float kFullScale = 1.0f;

using Settings = std::vector<std::pair<uint32_t, float>>;

// The performance log takes two of its eight timestamp queries per frame: after four frames an
// instance holds all it will ever hold, and a census of the context stays put.
constexpr int kFramesToASteadyCensus = 4;

// One way of running the plugin: the viewport it is instantiated and drawn with (which may be
// far larger than the small framebuffer it draws into) and the parameters that matter.
struct Feature {
    const char* name;
    uint32_t viewportWidth, viewportHeight;
    Settings settings;
};

inline void PrintTo(const Feature& feature, std::ostream* out) { *out << feature.name; }

// Person scope, motion reveal, inertia spread on a big frame, reduced render scale, debris,
// and all of them at once (the big frames draw into a small framebuffer: GL clips the rest).
const std::vector<Feature>& featureCombinations();

// Premultiplied picture of a soft disc that moves with `frame` over a coloured ramp; the
// corner strip is transparent, so keyed and unkeyed parts both exist.
std::vector<uint8_t> movingDisc(uint32_t width, uint32_t height, int frame);

// An input texture and an output framebuffer of one small size.
struct HostScene {
    hostlib::HostTexture input;
    hostlib::HostFramebuffer output;
    uint32_t width = 0, height = 0;

    bool create(uint32_t w, uint32_t h);
    // Shows picture `frame`, sets host time to frame / 60 s and draws with the given viewport
    // (the whole output when 0 × 0). The plugin's answer.
    uint32_t frame(hostlib::PluginInstance& instance, int frame, uint32_t viewportWidth = 0,
                   uint32_t viewportHeight = 0);
    void release();
};

// Applies settings through code 8; each must be accepted.
void apply(hostlib::PluginInstance& instance, const Settings& settings);

// Bytes of heap in use by the process (glibc's count), or -1 where it cannot be read (under
// a sanitizer, whose own allocator the leak checker covers instead).
long long heapInUse();

}  // namespace robust
