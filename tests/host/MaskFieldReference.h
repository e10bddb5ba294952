// A CPU model of the mask field, written from its definition rather than from the shaders, to
// hold GPU read-back against: the four-tap mask pass, the two separable blurs, the temporal
// smoothing with its warm-up and the field delta time that sets its rate.
//
// Values are exact (double precision). Next to each value the model carries the margin by which
// a correct GPU may differ from it, carried through every pass: one half-float step wherever a
// value is stored in a GL_RGBA16F target (GL leaves the rounding direction to the
// implementation; llvmpipe truncates), and the change a sample would see if its position were
// off by kSamplePlacement texels (GPUs filter with 8-bit sub-texel weights and interpolate
// coordinates in single precision); a sample of an 8-bit texture between texel centres may also
// come back rounded to 8 bits (llvmpipe filters in 8-bit arithmetic). Flat regions therefore get
// a margin of a few half-float steps; only edges get more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace maskref {

using Rgba = std::array<double, 4>;

constexpr int kFieldWidth = 480;
constexpr double kSamplePlacement = 1.0 / 256.0;

// A texture as the GPU samples it: texels bottom row first, GL_LINEAR with GL_CLAMP_TO_EDGE.
struct Texture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> texels;
    bool eightBit = false;  // GL_RGBA8: filtered samples may be rounded to 8 bits

    Texture() = default;
    Texture(int w, int h) : width(w), height(h), texels(size_t(w) * size_t(h), Rgba{0, 0, 0, 0}) { }

    Rgba& at(int x, int y) { return texels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgba& at(int x, int y) const { return texels[size_t(y) * size_t(width) + size_t(x)]; }
    // Outside the texture the edge texel repeats.
    const Rgba& clampedAt(int x, int y) const;
    // Normalised coordinates, texel centres at (i + 0.5) / size.
    Rgba sampleLinear(double u, double v) const;
    // Whether (u, v) is so close to a texel centre that filtering takes that texel alone.
    bool onTexelCentre(double u, double v) const;

    // rgba: width x height pixels, bottom row first, as uploaded to the GPU.
    static Texture fromRGBA8(int w, int h, const std::vector<uint8_t>& rgba);
    static Texture fromFloat(int w, int h, const std::vector<float>& rgba);
};

// A field: kFieldWidth x fieldHeight texels.
using Field = Texture;

// A field as the model expects it: the exact value and the margin a correct GPU may be off by.
struct ExpectedField {
    Field value;
    Field margin;
};

double luminance(double r, double g, double b);
double smoothstep(double edge0, double edge1, double x);
// The distance between neighbouring half floats around value.
double halfFloatStep(double value);
// The nearest half-float value (ties to even).
double roundToHalf(double value);

enum class MaskMode { Alpha = 0, LumaKey = 1, FullFrame = 2 };

struct MaskSettings {
    MaskMode mode = MaskMode::Alpha;
    double lumaKey = 0.12;
};

// Where the picture sits inside the input texture (Width ÷ HardwareWidth, Height ÷ HardwareHeight).
struct ImageCorner {
    double u = 1.0;
    double v = 1.0;
};

// Pass 1: (subject coverage, 0, 0, premultiplied luminance) per field texel.
ExpectedField maskPass(const Texture& input, ImageCorner maxUV, int fieldHeight, const MaskSettings& settings);
// Passes 2 and 3: g and b become the soft and wide blurs, r and a pass through.
ExpectedField blurPass(const ExpectedField& source, bool horizontal);
// Pass 4: each channel follows the current mask by at least amin; without warm history it is the current mask.
ExpectedField smoothingPass(const ExpectedField& current, const ExpectedField& previous, double amin, bool warm);
// Passes 1 to 3: what mask target A holds before the smoothing.
ExpectedField currentMask(const Texture& input, ImageCorner maxUV, int fieldHeight, const MaskSettings& settings);

// 1 − (0.9 × edgeSmooth)^(fieldDeltaTime × 60); 1 (no smoothing) at 0.001 or below.
double smoothingRate(double edgeSmooth, double fieldDeltaTime);

// The framework's step for temporal passes: the host-time difference clamped to 1/240 .. 1/15 s,
// 1/60 s on the first frame and whenever host time does not advance.
struct FieldClock {
    double lastHostTime = -1.0;
    double step = 1.0 / 60.0;

    void update(double hostTime);
    void restart() { lastHostTime = -1.0; }
};

// The mask field across drawn frames: the newest field, the warm-up counter and the clock.
class MaskFieldHistory {
public:
    // One drawn frame at host time hostTime; returns the new mask field.
    const ExpectedField& frame(const ExpectedField& current, double edgeSmooth, double hostTime);
    // The field targets were made again: the history restarts.
    void recreate();
    const ExpectedField& field() const { return field_; }

private:
    ExpectedField field_;
    int warmUp_ = 2;
    FieldClock clock_;
};

}  // namespace maskref
