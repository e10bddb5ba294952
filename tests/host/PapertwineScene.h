// The Papertwine test scene shared by the effect tests and the golden frames: parameter
// indices, the keyed test picture, one frame rendered through plugMain and read back as
// floats, and what the CPU can say about a pixel (distance from the subject, where the torn
// paper shapes lie for a given tick of the layout clock).
#pragma once

#include "tests/host/PluginTestSupport.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qptest::papertwine {

// Host indices: the effect's eight, then the framework's fifteen.
enum Param : uint32_t {
    kXerox = 0,
    kOutline,
    kShapes,
    kPaper,
    kRate,
    kBackground,
    kVolume3D,
    kMix,
    kMotionMode,
    kMotion,
    kMotionSens,
    kMotionDecay,
    kStudio3D,
    kDebris,
    kCollide,
    kGround,
    kMaterial,
    kEdgeSmooth,
    kInertia,
    kScope,
    kMaskSource,
    kLumaKey,
    kRenderScale,
    kParamCount
};
constexpr float kScopePerson = 1.0f;
constexpr float kMaskLumaKey = 1.0f;

struct Setting {
    uint32_t param;
    float value;
};
using Settings = std::vector<Setting>;

// A picture as a host hands it over: RGBA8, premultiplied, bottom row first.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    std::array<uint8_t, 4> at(uint32_t x, uint32_t y) const;
};

// The keyed subject: a body disc and a smaller head disc, edges antialiased over one pixel,
// straight colour ramps across the body (red reaches 1 so that the 5 % brightening clamps).
Picture keyedPicture(uint32_t width, uint32_t height);
// The same subject over an opaque background of the given straight colour.
Picture opaquePicture(uint32_t width, uint32_t height, std::array<uint8_t, 3> background);
// One premultiplied colour everywhere.
Picture uniformPicture(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba);

// Signed distance in pixels from the pixel centre to the subject's edge; negative inside.
double subjectDistance(uint32_t width, uint32_t height, uint32_t x, uint32_t y);

// Straight colour of a premultiplied RGBA8 pixel; black where alpha is 0.
std::array<double, 3> straightColour(const std::array<uint8_t, 4>& pixel);

// One rendered frame read back from a float framebuffer (no 8-bit rounding), bottom row first.
struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> rgba;

    std::array<float, 4> at(uint32_t x, uint32_t y) const;
};

// Parameter values of a fresh instance, read back through the host interface.
std::vector<float> readParameters(hostlib::PluginInstance& instance);

// Puts every parameter back to `base`, then applies `settings` in order.
void applySettings(hostlib::PluginInstance& instance, const std::vector<float>& base, const Settings& settings);

// Draws `frames` frames of the picture (at the given host time, when one is given) into a
// host framebuffer of the picture's size and reads the last back. Every call must be clean.
Frame render(hostlib::PluginInstance& instance, const Picture& input, int frames = 1, const double* hostTime = nullptr);
// Draws the clip's pictures, one a frame, the host time stepping by 1/60 s from
// `firstHostTime`, and reads the last frame back as render() does.
Frame renderClip(hostlib::PluginInstance& instance, const std::vector<Picture>& clip, double firstHostTime);
// The same into an RGBA8 framebuffer, as hosts use: bytes, bottom row first.
std::vector<uint8_t> renderRGBA8(hostlib::PluginInstance& instance, const Picture& input, int frames,
                                 const double* hostTime);

// The library's hash32 evaluated in single precision, in the order the formula gives.
std::array<float, 3> hash32(float x, float y);

// One torn paper shape as the layout clock places it.
struct PaperShape {
    int index = 0;
    float hashX = 0;          // the threshold value: drawn when hashX <= Shapes and Shapes > 0
    double centreX = 0, centreY = 0;
    double halfX = 0, halfY = 0;
    double angle = 0;
    std::array<double, 3> colour{};

    // Does "Shapes" at this value let the shape appear? None at 0, even one whose hash is 0.
    bool drawnAt(float shapes) const { return shapes > 0.0f && hashX <= shapes; }

    // max(|q| − half size) in P units at a P-space position, without the torn-edge noise
    // (which moves the edge by at most 0.006): negative inside.
    double nominalDistance(double px, double py) const;
};

// The four shapes for layout tick t on a picture of the given aspect (width / height).
std::array<PaperShape, 4> shapeLayout(double tick, double aspect);

// P-space position of a pixel centre.
std::array<double, 2> pixelToP(uint32_t width, uint32_t height, uint32_t x, uint32_t y);

// The torn-edge noise moves a shape's edge by at most 0.006 in P units; twice that is clear.
constexpr double kShapeEdgeMargin = 0.012;

// Is the pixel clear (by the margin) of every shape the threshold lets appear, except one?
bool clearOfDrawnShapes(const std::array<PaperShape, 4>& shapes, float shapesThreshold, uint32_t width,
                        uint32_t height, uint32_t x, uint32_t y, int except = -1);

// Pixels beyond this distance from the subject's edge see a wide mask of ~0: its blur has a
// sigma of 12 of the 480 field texels across, width / 40 pixels, and this is four of them.
inline double farFromSubject(uint32_t width) { return width / 10.0; }

}  // namespace qptest::papertwine
