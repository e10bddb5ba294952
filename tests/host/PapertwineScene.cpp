/*
 * Builds synthetic test pictures, runs them through a plugin instance, and predicts on the CPU
 * where the effect's paper shapes fall. Two discs define the subject; one distance function gives
 * both its antialiased alpha and the distance tests can query, so picture and prediction cannot
 * drift apart. The render functions upload a picture, process it into a framebuffer of the same
 * size and read back the last result. The layout functions turn a clock tick into shape rectangles
 * through a hash, then measure pixels against them. Positions are in units of the picture height,
 * so x runs from 0 to width / height.
 */
#include "tests/host/PapertwineScene.h"

#include <algorithm>
#include <cmath>

namespace qptest::papertwine {

namespace {

struct Disc {
    double cx, cy, radius;  // in units of the picture height
};

// Body and head, in picture-height units from the bottom-left corner; x is centred.
std::array<Disc, 2> subjectDiscs(uint32_t width, uint32_t height)
{
    const double centreX = 0.5 * double(width) / double(height);
    // The discs overlap slightly, which joins head to body: the body's top is at 0.42 + 0.26 =
    // 0.68 and the head's bottom at 0.79 - 0.12 = 0.67.
    return {Disc{centreX, 0.42, 0.26}, Disc{centreX, 0.79, 0.12}};
}

// Clamping first keeps the cast in range. Halves round away from zero, so 0.5 gives 127.5 and then
// 128.
uint8_t toByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Straight subject colour at a pixel: ramps and a ripple, so that the luma has slopes.
std::array<double, 3> subjectColour(uint32_t width, uint32_t height, uint32_t x, uint32_t y)
{
    // Only the body disc scales the ramps, so the head continues the same gradients. u and v run
    // from -1 to 1 across the body: red reaches 1 at u = 0.8, and green clamps only near the top
    // of the head, where v is about 1.88.
    const Disc body = subjectDiscs(width, height)[0];
    const double u = ((x + 0.5) / height - body.cx) / body.radius;
    const double v = ((y + 0.5) / height - body.cy) / body.radius;
    return {std::clamp(0.6 + 0.5 * u, 0.0, 1.0), std::clamp(0.45 + 0.3 * v, 0.0, 1.0),
            0.5 + 0.25 * std::sin(5.0 * u + 3.0 * v)};
}

// Premultiplied subject pixel: colour rounded to bytes first, then scaled by the coverage.
std::array<uint8_t, 4> subjectPixel(uint32_t width, uint32_t height, uint32_t x, uint32_t y)
{
    // The edge ramp is one pixel wide: distance -0.5 gives full coverage, 0 gives half and 0.5
    // gives none.
    const double coverage = std::clamp(0.5 - subjectDistance(width, height, x, y), 0.0, 1.0);
    const uint8_t a = toByte(coverage);
    const auto colour = subjectColour(width, height, x, y);
    std::array<uint8_t, 4> pixel{0, 0, 0, a};
    // Adding 127 before dividing by 255 rounds to nearest. Full red at alpha 64 gives (255 * 64 +
    // 127) / 255 = 64, so a channel never exceeds its alpha.
    for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<uint8_t>((toByte(colour[c]) * a + 127) / 255);
    return pixel;
}

}  // namespace

std::array<uint8_t, 4> Picture::at(uint32_t x, uint32_t y) const
{
    // Widening y first keeps the product out of 32-bit arithmetic. There is no bounds check: x and
    // y must lie inside the picture.
    const size_t i = (size_t(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::array<float, 4> Frame::at(uint32_t x, uint32_t y) const
{
    const size_t i = (size_t(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

double subjectDistance(uint32_t width, uint32_t height, uint32_t x, uint32_t y)
{
    const double px = (x + 0.5) / height;
    const double py = (y + 0.5) / height;
    double nearest = 1e9;
    // The minimum over the discs is the distance to their union, with pixel centres taken at half
    // coordinates.
    for (const Disc& d : subjectDiscs(width, height))
        nearest = std::min(nearest, std::hypot(px - d.cx, py - d.cy) - d.radius);
    return nearest * height;
}

Picture keyedPicture(uint32_t width, uint32_t height)
{
    return {width, height,
            qptest::makeImage(width, height, [&](uint32_t x, uint32_t y) { return subjectPixel(width, height, x, y); })};
}

Picture opaquePicture(uint32_t width, uint32_t height, std::array<uint8_t, 3> background)
{
    return {width, height, qptest::makeImage(width, height, [&](uint32_t x, uint32_t y) {
                std::array<uint8_t, 4> p = subjectPixel(width, height, x, y);
                // The background fills what the subject leaves uncovered. With alpha 64, rest is
                // 191 and a background of 200 adds 150. The sum cannot overflow a byte, since the
                // subject's part is at most alpha and the background's at most rest.
                const int rest = 255 - p[3];
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(p[c] + (background[c] * rest + 127) / 255);
                p[3] = 255;
                return p;
            })};
}

Picture uniformPicture(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba)
{
    return {width, height, qptest::makeImage(width, height, [&](uint32_t, uint32_t) { return rgba; })};
}

std::array<double, 3> straightColour(const std::array<uint8_t, 4>& pixel)
{
    // Guards the division by alpha below.
    if (pixel[3] == 0)
        return {0, 0, 0};
    const double a = pixel[3] / 255.0;
    return {pixel[0] / 255.0 / a, pixel[1] / 255.0 / a, pixel[2] / 255.0 / a};
}

std::vector<float> readParameters(hostlib::PluginInstance& instance)
{
    std::vector<float> values(kParamCount);
    for (uint32_t i = 0; i < kParamCount; ++i)
        values[i] = instance.getParam(i);
    return values;
}

void applySettings(hostlib::PluginInstance& instance, const std::vector<float>& base, const Settings& settings)
{
    // Resetting everything first stops settings from an earlier case leaking into this one. A
    // failed ASSERT leaves only this function, so the caller carries on unless it checks for fatal
    // failures. When a parameter is listed twice, the later value wins.
    for (uint32_t i = 0; i < base.size(); ++i)
        ASSERT_EQ(instance.setParam(i, base[i]), hostlib::result::kSuccess) << "parameter " << i;
    for (const Setting& s : settings)
        ASSERT_EQ(instance.setParam(s.param, s.value), hostlib::result::kSuccess) << "parameter " << s.param;
}

namespace {

// The read callback fixes the return type, so one loop serves both float and byte readback. EXPECT
// is used because ASSERT needs a function returning void.
template <typename ReadBack>
auto renderInto(hostlib::PluginInstance& instance, const Picture& input, GLenum format, int frames,
                const double* hostTime, ReadBack read) -> decltype(read(std::declval<hostlib::HostFramebuffer&>()))
{
    hostlib::HostTexture texture;
    hostlib::HostFramebuffer output;
    const bool ready = texture.createRGBA8(input.width, input.height, input.rgba.data()) &&
                       output.create(input.width, input.height, format);
    EXPECT_TRUE(ready) << "cannot create the host's input or output";
    // The same texture and the same host time go in on each pass, so only the instance can make
    // successive frames differ.
    for (int f = 0; ready && f < frames; ++f) {
        if (hostTime) {
            EXPECT_EQ(instance.setTime(*hostTime), hostlib::result::kSuccess);
        }
        EXPECT_EQ(instance.process(texture, output), hostlib::result::kSuccess);
        EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
    }
    // The pixels must be copied out before the framebuffer is released.
    auto pixels = read(output);
    texture.release();
    output.release();
    return pixels;
}

}  // namespace

Frame render(hostlib::PluginInstance& instance, const Picture& input, int frames, const double* hostTime)
{
    Frame frame{input.width, input.height, {}};
    frame.rgba = renderInto(instance, input, GL_RGBA32F, frames, hostTime,
                            [](hostlib::HostFramebuffer& fb) { return fb.readRGBAFloat(); });
    // The replacement has full size, so Frame::at() stays within the vector even after a failed
    // readback.
    if (frame.rgba.size() != size_t(input.width) * input.height * 4)
        frame.rgba.assign(size_t(input.width) * input.height * 4, -1.0f);  // no picture: every check fails
    return frame;
}

Frame renderClip(hostlib::PluginInstance& instance, const std::vector<Picture>& clip, double firstHostTime)
{
    Frame frame;
    hostlib::HostTexture texture;
    hostlib::HostFramebuffer output;
    for (size_t f = 0; f < clip.size(); ++f) {
        const Picture& picture = clip[f];
        // Texture and framebuffer are sized once, from the first picture. update() receives only a
        // pointer, so later pictures must have the same dimensions.
        if (f == 0) {
            frame = {picture.width, picture.height, {}};
            const bool ready = texture.createRGBA8(picture.width, picture.height, picture.rgba.data()) &&
                               output.create(picture.width, picture.height, GL_RGBA32F);
            EXPECT_TRUE(ready) << "cannot create the host's input or output";
            if (!ready)
                break;
        } else {
            EXPECT_TRUE(texture.update(picture.rgba.data()));
        }
        // Time is computed from the frame index instead of accumulated, so rounding errors do not
        // build up: frame 30 is at firstHostTime + 0.5.
        EXPECT_EQ(instance.setTime(firstHostTime + double(f) / 60.0), hostlib::result::kSuccess);
        EXPECT_EQ(instance.process(texture, output), hostlib::result::kSuccess);
        EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
    }
    frame.rgba = output.readRGBAFloat();
    if (frame.rgba.size() != size_t(frame.width) * frame.height * 4)
        frame.rgba.assign(size_t(frame.width) * frame.height * 4, -1.0f);  // no picture: every check fails
    texture.release();
    output.release();
    return frame;
}

std::vector<uint8_t> renderRGBA8(hostlib::PluginInstance& instance, const Picture& input, int frames,
                                 const double* hostTime)
{
    // The bytes are returned as read, without the size check and -1 fill that render() applies.
    return renderInto(instance, input, GL_RGBA8, frames, hostTime,
                      [](hostlib::HostFramebuffer& fb) { return fb.readRGBA8(); });
}

std::array<float, 3> hash32(float x, float y)
{
    auto fract = [](float v) { return v - std::floor(v); };
    float q[3] = {fract(x * 0.1031f), fract(y * 0.1030f), fract(x * 0.0973f)};
    // d is computed from all three values before any of them changes, and the same d is then added
    // to each. Inputs (0, 0) give d = 0 and a hash of exactly 0 in all three parts.
    const float d = q[0] * (q[1] + 33.33f) + q[1] * (q[0] + 33.33f) + q[2] * (q[2] + 33.33f);
    for (float& c : q)
        c += d;
    return {fract((q[0] + q[1]) * q[2]), fract((q[0] + q[2]) * q[1]), fract((q[1] + q[2]) * q[0])};
}

double PaperShape::nominalDistance(double px, double py) const
{
    const double vx = px - centreX;
    const double vy = py - centreY;
    // Counter-clockwise rotation by `angle`.
    const double qx = std::cos(angle) * vx - std::sin(angle) * vy;
    // Rotating the offset counter-clockwise brings it into the rectangle's own axes, so with y
    // upwards a positive angle shows as a clockwise turn of the shape.
    const double qy = std::sin(angle) * vx + std::cos(angle) * vy;
    // Off a corner this is less than the Euclidean distance: with half sizes 0.12 and 0.08, an
    // unrotated offset of (0.15, 0.10) gives 0.03. A margin test on it therefore errs towards
    // rejecting pixels.
    return std::max(std::abs(qx) - halfX, std::abs(qy) - halfY);
}

std::array<PaperShape, 4> shapeLayout(double tick, double aspect)
{
    static const std::array<std::array<double, 3>, 4> kColours = {
        {{1.0, 0.55, 0.75}, {0.55, 0.85, 0.5}, {0.95, 0.9, 0.75}, {0.55, 0.35, 0.8}}};
    std::array<PaperShape, 4> shapes;
    for (int i = 0; i < 4; ++i) {
        // The tick is narrowed to float before scaling, so the hash input is single precision too.
        // At tick 0, shape 0 hashes to zeros: centre (0.15 * aspect, 0.2), half sizes 0.12 and
        // 0.08, angle -0.3.
        const auto h = hash32(float(i), 0.37f * float(tick));
        PaperShape& s = shapes[i];
        s.index = i;
        s.hashX = h[0];
        s.centreX = (0.15 + 0.7 * h[1]) * aspect;
        s.centreY = 0.2 + 0.6 * h[2];
        // The width reuses the hash that decides visibility, so as the threshold rises the
        // narrower shapes appear first. Likewise h[1] sets both centreX and halfY, and h[2] both
        // centreY and angle.
        s.halfX = 0.12 + 0.12 * h[0];
        s.halfY = 0.08 + 0.1 * h[1];
        s.angle = (h[2] - 0.5) * 0.6;
        s.colour = kColours[i];
    }
    return shapes;
}

std::array<double, 2> pixelToP(uint32_t width, uint32_t height, uint32_t x, uint32_t y)
{
    return {(x + 0.5) / width * (double(width) / height), (y + 0.5) / height};
}

bool clearOfDrawnShapes(const std::array<PaperShape, 4>& shapes, float shapesThreshold, uint32_t width,
                        uint32_t height, uint32_t x, uint32_t y, int except)
{
    const auto P = pixelToP(width, height, x, y);
    // The default except of -1 matches no shape, as indices run from 0 to 3. A distance equal to
    // the margin counts as clear, and at threshold 0 every pixel is clear because no shape is
    // drawn.
    for (const PaperShape& s : shapes)
        if (s.index != except && s.drawnAt(shapesThreshold) && s.nominalDistance(P[0], P[1]) < kShapeEdgeMargin)
            return false;
    return true;
}

}  // namespace qptest::papertwine
