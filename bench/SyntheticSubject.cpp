/*
 * Paints one frame from formulas alone, so the same size, frame index and keying give the same
 * picture on every call. The frame index sets where the figure stands; each pixel then gets a
 * coverage value from the figure's shapes, which mixes its clothing over the background or, keyed,
 * becomes the alpha. Nothing is kept between calls, so frames can be drawn in any order.
 */
#include "SyntheticSubject.h"

#include <algorithm>
#include <cmath>

namespace qpbench {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Coverage (0..1) of a figure standing at (cx, feet) with the given height, in pixels: an
// ellipse for the head, a rounded box for the body, two legs. One pixel of soft edge.
float figureCoverage(double x, double y, double cx, double feet, double size)
{
    // Takes a signed distance in pixels, negative inside the shape: -0.5 or less gives 1, the
    // outline itself 0.5, and 0.5 or more gives 0.
    auto soft = [](double distance) { return static_cast<float>(std::clamp(0.5 - distance, 0.0, 1.0)); };
    const double headY = feet + size * 0.88, headR = size * 0.09;
    // Measures in units of the ellipse's own radii and scales back by headR, so the result is in
    // true pixels straight up and down; sideways the soft edge is slightly narrower.
    const double head = std::hypot((x - cx) / (headR * 0.85), (y - headY) / headR) * headR - headR;
    const double bodyHalfW = size * 0.13, bodyBottom = feet + size * 0.42, bodyTop = feet + size * 0.77;
    const double bx = std::fabs(x - cx) - bodyHalfW, by = std::max(bodyBottom - y, y - bodyTop);
    const double body = std::max(bx, by);
    const double legHalfW = size * 0.045;
    const double legs = std::max(std::min(std::fabs(x - (cx - size * 0.07)), std::fabs(x - (cx + size * 0.07))) - legHalfW,
                                 std::max(feet - y, y - bodyBottom));
    return std::max({soft(head), soft(body), soft(legs)});
}

}  // namespace

void drawSubjectFrame(uint32_t width, uint32_t height, uint32_t frameIndex, bool keyed, std::vector<uint8_t>* pixels)
{
    pixels->resize(static_cast<size_t>(width) * height * 4);
    const double t = frameIndex / 60.0;
    // Frame 30 is t = 0.5, where the sine is 1 and the centre stands at 0.75 of the width; frame
    // 90 puts it at 0.25.
    const double cx = width * (0.5 + 0.25 * std::sin(2.0 * kPi * t / 2.0));
    const double size = height * 0.7;
    // The absolute value turns two sine periods a second into four bobs, one every 15 frames, each
    // lifting the figure by up to 1% of the height.
    const double feet = height * 0.08 + height * 0.01 * std::fabs(std::sin(2.0 * kPi * t * 2.0));
    // The weave is a product of a column part and a row part, so the column sines are worked out
    // once here instead of once per pixel.
    std::vector<double> columnWave(width);
    for (uint32_t column = 0; column < width; ++column)
        columnWave[column] = std::sin((column + 0.5) * 0.21);
    for (uint32_t row = 0; row < height; ++row) {
        const double y = row + 0.5;
        const double rowWave = std::sin(y * 0.17);
        const float stripe = static_cast<float>(0.5 + 0.5 * std::sin(y * 0.35));
        uint8_t* out = pixels->data() + static_cast<size_t>(row) * width * 4;
        // Together with the column test below this skips the shape formulas where coverage must be
        // 0. The body is the widest part at 0.13 of the size to each side, and the head ends at
        // 0.97 of it, so both limits leave room for the soft edge.
        const bool nearFigure = y >= feet - 2 && y <= feet + size + 2;
        for (uint32_t column = 0; column < width; ++column, out += 4) {
            const double x = column + 0.5;
            const float cover =
                nearFigure && std::fabs(x - cx) < size * 0.25 ? figureCoverage(x, y, cx, feet, size) : 0.0f;
            // Background: a slow gradient with a finer weave, so thresholds and edges find detail.
            const double u = x / width, v = y / height;
            const double weave = 0.5 + 0.5 * columnWave[column] * rowWave;
            float r = static_cast<float>(0.25 + 0.45 * u + 0.15 * weave);
            float g = static_cast<float>(0.30 + 0.35 * v + 0.10 * weave);
            float b = static_cast<float>(0.55 - 0.25 * u + 0.10 * weave);
            // The figure: warm clothing with a stripe pattern of its own.
            const float fr = 0.85f - 0.2f * stripe, fg = 0.35f + 0.15f * stripe, fb = 0.25f;
            const float alpha = keyed ? cover : 1.0f;
            // Keyed, the colour is scaled by the same coverage that goes into alpha, so no channel
            // exceeds alpha; unkeyed, the figure is blended over the background and alpha stays 1.
            r = keyed ? fr * cover : r * (1 - cover) + fr * cover;  // premultiplied
            g = keyed ? fg * cover : g * (1 - cover) + fg * cover;
            b = keyed ? fb * cover : b * (1 - cover) + fb * cover;
            out[0] = static_cast<uint8_t>(std::lround(std::clamp(r, 0.0f, 1.0f) * 255.0f));
            out[1] = static_cast<uint8_t>(std::lround(std::clamp(g, 0.0f, 1.0f) * 255.0f));
            out[2] = static_cast<uint8_t>(std::lround(std::clamp(b, 0.0f, 1.0f) * 255.0f));
            out[3] = static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
        }
    }
}

}  // namespace qpbench
