/*
 * Computes on the CPU, in double precision, the mask field expected from the GPU, with a margin
 * beside every value that says how far a correct result may stray. The input texture is tapped
 * into subject and luminance, blurred horizontally and then vertically, and finally blended with
 * the previous frame's field. Each pass takes the margins of the one before, widens them for
 * sample placement and adds one half-float step for storing its result. MaskFieldHistory carries
 * state between frames (last field, warm-up count and clock), so its frames must be fed in the
 * order in which they were rendered.
 */
#include "tests/host/MaskFieldReference.h"

#include <algorithm>
#include <cmath>

namespace maskref {

const Rgba& Texture::clampedAt(int x, int y) const
{
    return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
}

Rgba Texture::sampleLinear(double u, double v) const
{
    const double x = u * width - 0.5;
    const double y = v * height - 0.5;
    // floor, not a plain cast: at u = 0, x is -0.5 and must give x0 = -1 with fx = 0.5, so that
    // both clamped reads hit texel 0. Truncating to 0 would make fx negative and extrapolate.
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    Rgba result{0, 0, 0, 0};
    for (int c = 0; c < 4; ++c) {
        const double bottom = clampedAt(x0, y0)[c] * (1 - fx) + clampedAt(x0 + 1, y0)[c] * fx;
        const double top = clampedAt(x0, y0 + 1)[c] * (1 - fx) + clampedAt(x0 + 1, y0 + 1)[c] * fx;
        result[c] = bottom * (1 - fy) + top * fy;
    }
    return result;
}

bool Texture::onTexelCentre(double u, double v) const
{
    auto nearWhole = [](double coordinate) {
        // The fraction is measured to the nearer whole number, so a coordinate of 2.99999 counts
        // as on a centre just as 3.00001 does.
        const double fraction = coordinate - std::floor(coordinate);
        return std::min(fraction, 1.0 - fraction) < kSamplePlacement;
    };
    return nearWhole(u * width - 0.5) && nearWhole(v * height - 0.5);
}

Texture Texture::fromRGBA8(int w, int h, const std::vector<uint8_t>& rgba)
{
    Texture texture(w, h);
    // maskTapWithMargin reads this flag to decide whether a filtered sample may have been rounded
    // to 8 bits. The vector must hold four entries per texel; its length is not checked.
    texture.eightBit = true;
    for (size_t i = 0; i < texture.texels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            texture.texels[i][c] = rgba[i * 4 + size_t(c)] / 255.0;
    return texture;
}

Texture Texture::fromFloat(int w, int h, const std::vector<float>& rgba)
{
    Texture texture(w, h);
    for (size_t i = 0; i < texture.texels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            texture.texels[i][c] = rgba[i * 4 + size_t(c)];
    return texture;
}

double luminance(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

double smoothstep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Distance between neighbouring half floats at this magnitude. 1.0 is 0.5 × 2^1, so its step is
// 2^(0 - 10) = 1/1024.
double halfFloatStep(double value)
{
    int exponent = 0;
    std::frexp(std::fabs(value), &exponent);  // |value| = m × 2^exponent, m in [0.5, 1)
    // Ten stored mantissa bits; below 2^-14 the spacing stays that of the subnormals.
    return std::ldexp(1.0, std::max(exponent - 1, -14) - 10);
}

double roundToHalf(double value)
{
    // Zero and non-finite values are already their own rounding, and frexp gives no usable
    // exponent for infinity or NaN.
    if (value == 0.0 || !std::isfinite(value))
        return value;
    const double step = halfFloatStep(value);
    // In the default rounding mode nearbyint sends ties to even. For 0.3 the step is 2^-12, the
    // quotient 1228.8 becomes 1229 and the result is about 0.30005.
    return std::nearbyint(value / step) * step;
}

namespace {

// Radii count taps on either side of the centre, so the blurs take 9 and 15 taps. The wide one
// reaches 7 × 3 = 21 texels while reading only every third.
constexpr int kSoftRadius = 4;
constexpr int kWideRadius = 7;
constexpr int kWideStride = 3;

// How much a sample of each texel could change if its position were off by kSamplePlacement
// texels in any direction: that fraction of the steepest step to a neighbour, per channel.
Field placementChanges(const Field& field)
{
    Field changes(field.width, field.height);
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const double centre = field.at(x, y)[c];
                double steepest = 0;
                // At the border the clamped neighbour is the texel itself and contributes a
                // difference of 0.
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
                    steepest = std::max(steepest, std::fabs(field.clampedAt(x + dx, y + dy)[c] - centre));
                changes.at(x, y)[c] = kSamplePlacement * steepest;
            }
    return changes;
}

// One input tap of the mask pass: its subject value and its premultiplied luminance.
struct Tap {
    double subject;
    double luma;
};

Tap maskTap(const Rgba& c, const MaskSettings& settings)
{
    const double alpha = c[3];
    // Colours are premultiplied, so the division restores the straight colour. The threshold keeps
    // a nearly transparent tap from dividing by almost nothing; its luminance becomes 0.
    const double straightLuma = alpha > 1e-4 ? luminance(c[0] / alpha, c[1] / alpha, c[2] / alpha) : 0.0;
    // FullFrame keeps this 1. A luma key of 0.12 ramps from 0.08 to 0.16. With key 0, black lands
    // mid-ramp at 0.5, so the alpha factor is what keeps transparent black out of the subject.
    double subject = 1.0;
    if (settings.mode == MaskMode::Alpha)
        subject = alpha;
    else if (settings.mode == MaskMode::LumaKey)
        subject
            = smoothstep(settings.lumaKey - 0.04, settings.lumaKey + 0.04, straightLuma) * (alpha >= 1e-4 ? 1.0 : 0.0);
    return {subject, straightLuma * alpha};
}

// The tap at (u, v) exactly, and how far a GPU's tap may be from it: the sample may sit
// kSamplePlacement texels off, and between texel centres an 8-bit texture's sample may be
// rounded to 8 bits. Luminance grows with colour and straight colour shrinks with alpha, so the
// extremes lie at the corners of the placement square and of the rounding interval.
Tap maskTapWithMargin(const Texture& input, double u, double v, const MaskSettings& settings, Tap& margin)
{
    const Tap exact = maskTap(input.sampleLinear(u, v), settings);
    margin = {0, 0};
    const double shiftU = kSamplePlacement / input.width;
    const double shiftV = kSamplePlacement / input.height;
    const double placements[5][2] = {{0, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const double roundings[5][2] = {{0, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};  // colour, alpha
    // A float texture, or a tap on a texel centre, needs no rounding allowance; then only the
    // first, zero entry of roundings is tried.
    const double rounding = input.eightBit && !input.onTexelCentre(u, v) ? 0.5 / 255.0 : 0.0;
    const int roundingCount = rounding > 0 ? 5 : 1;
    for (const auto& placement : placements) {
        const Rgba sample = input.sampleLinear(u + placement[0] * shiftU, v + placement[1] * shiftV);
        for (int i = 0; i < roundingCount; ++i) {
            // The three colour channels shift together and alpha shifts separately. Colour up with
            // alpha down is the corner that raises straight luminance most, which matters near the
            // luma key's ramp.
            const auto& r = roundings[i];
            Rgba rounded = sample;
            for (int c = 0; c < 3; ++c)
                rounded[c] += r[0] * rounding;
            rounded[3] += r[1] * rounding;
            const Tap moved = maskTap(rounded, settings);
            margin.subject = std::max(margin.subject, std::fabs(moved.subject - exact.subject));
            margin.luma = std::max(margin.luma, std::fabs(moved.luma - exact.luma));
        }
    }
    return exact;
}

}  // namespace

// Each field texel averages four taps a quarter texel from its centre. With a 480-wide field over
// 960 input pixels, texel 0 taps at 0.5 and 1.5 pixels, both texel centres.
ExpectedField maskPass(const Texture& input, ImageCorner maxUV, int fieldHeight, const MaskSettings& settings)
{
    ExpectedField out{Field(kFieldWidth, fieldHeight), Field(kFieldWidth, fieldHeight)};
    const double quarterX = 0.25 / kFieldWidth;
    const double quarterY = 0.25 / fieldHeight;
    const int taps[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int y = 0; y < fieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            const double u = (x + 0.5) / kFieldWidth;
            const double v = (y + 0.5) / fieldHeight;
            Tap sum{0, 0};
            Tap marginSum{0, 0};
            for (const auto& tap : taps) {
                // maxUV maps the picture's 0..1 range onto its part of a larger texture. Filtering
                // can still reach the padding: for 300 pixels under a 480-wide field the last tap
                // is at 299.84, which takes about a third from column 300. The input must
                // therefore include the padding.
                const double pu = std::clamp(u + tap[0] * quarterX, 0.0, 1.0) * maxUV.u;
                const double pv = std::clamp(v + tap[1] * quarterY, 0.0, 1.0) * maxUV.v;
                Tap margin{0, 0};
                const Tap value = maskTapWithMargin(input, pu, pv, settings, margin);
                sum.subject += value.subject;
                sum.luma += value.luma;
                marginSum.subject += margin.subject;
                marginSum.luma += margin.luma;
            }
            const double subject = sum.subject * 0.25;
            const double luma = sum.luma * 0.25;
            // Channels 1 and 2 stay empty here; the blur passes fill them with the soft and wide
            // masks.
            out.value.at(x, y) = {subject, 0.0, 0.0, luma};
            out.margin.at(x, y) = {marginSum.subject * 0.25 + halfFloatStep(subject), 0.0, 0.0,
                marginSum.luma * 0.25 + halfFloatStep(luma)};
        }
    return out;
}

ExpectedField blurPass(const ExpectedField& source, bool horizontal)
{
    const Field& src = source.value;
    ExpectedField out{Field(src.width, src.height), Field(src.width, src.height)};
    const int dx = horizontal ? 1 : 0;
    const int dy = horizontal ? 0 : 1;
    // The horizontal pass derives both blurs from the mask in channel 0. The vertical pass
    // continues each from its own channel, so it needs the horizontal result as its source.
    const int softChannel = horizontal ? 0 : 1;
    const int wideChannel = horizontal ? 0 : 2;
    const Field placement = placementChanges(src);

    // Weighted mean of one channel along the axis, with the margin of each sample it reads.
    auto blur = [&](int x, int y, int channel, int radius, double spread, int stride, double& margin) {
        double sum = 0, marginSum = 0, weights = 0;
        for (int i = -radius; i <= radius; ++i) {
            // Gaussian falloff by tap index, not by texel distance: the outermost soft tap weighs
            // exp(-16/8) = 0.135 and the outermost wide tap exp(-49/32) = 0.216.
            const double w = std::exp(-double(i * i) / spread);
            // Taps beyond the border repeat the edge texel at full weight. Dividing by the total
            // weight then leaves a uniform field unchanged right up to the edge.
            const int sx = std::clamp(x + stride * i * dx, 0, src.width - 1);
            const int sy = std::clamp(y + stride * i * dy, 0, src.height - 1);
            sum += w * src.at(sx, sy)[channel];
            marginSum += w * (source.margin.at(sx, sy)[channel] + placement.at(sx, sy)[channel]);
            weights += w;
        }
        margin = marginSum / weights;
        return sum / weights;
    };

    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            double softMargin = 0, wideMargin = 0;
            const double soft = blur(x, y, softChannel, kSoftRadius, 8.0, 1, softMargin);
            const double wide = blur(x, y, wideChannel, kWideRadius, 32.0, kWideStride, wideMargin);
            const Rgba& centre = src.at(x, y);
            out.value.at(x, y) = {centre[0], soft, wide, centre[3]};
            // Channels 0 and 3 are only copied, yet the copy is sampled and stored again, so their
            // margins grow too.
            auto passedThrough
                = [&](int c) { return source.margin.at(x, y)[c] + placement.at(x, y)[c] + halfFloatStep(centre[c]); };
            out.margin.at(x, y) = {
                passedThrough(0), softMargin + halfFloatStep(soft), wideMargin + halfFloatStep(wide), passedThrough(3)};
        }
    return out;
}

// Blends each channel at its own rate, from amin upwards as the change grows. When warm is false,
// previous is not read and may be empty; otherwise it must have the size of current.
ExpectedField smoothingPass(const ExpectedField& current, const ExpectedField& previous, double amin, bool warm)
{
    const Field& cur = current.value;
    ExpectedField out{Field(cur.width, cur.height), Field(cur.width, cur.height)};
    const Field currentPlacement = placementChanges(cur);
    const Field previousPlacement = warm ? placementChanges(previous.value) : Field();
    for (int y = 0; y < cur.height; ++y)
        for (int x = 0; x < cur.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const double now = cur.at(x, y)[c];
                const double nowMargin = current.margin.at(x, y)[c] + currentPlacement.at(x, y)[c];
                if (!warm) {
                    out.value.at(x, y)[c] = now;
                    out.margin.at(x, y)[c] = nowMargin + halfFloatStep(now);
                    continue;
                }
                const double before = previous.value.at(x, y)[c];
                const double beforeMargin = previous.margin.at(x, y)[c] + previousPlacement.at(x, y)[c];
                const double change = std::fabs(now - before);
                // With amin 0.1, a change from 0.4 to 0.6 gives 0.1 + 0.474 = 0.574, so the result
                // is about 0.515.
                const double unclamped = amin + smoothstep(0.06, 0.35, change);
                const double rate = std::clamp(unclamped, 0.0, 1.0);
                const double result = before * (1.0 - rate) + now * rate;
                // Sensitivity of the result to either input, for carrying their margins.
                double slope = 0;
                // The rate varies with the change only inside the ramp and below the clamp;
                // elsewhere its derivative is 0.
                if (change > 0.06 && change < 0.35 && unclamped < 1.0) {
                    const double t = (change - 0.06) / 0.29;
                    slope = 6.0 * t * (1.0 - t) / 0.29;
                }
                // Derivative of before + (now - before) × rate with respect to now. It can exceed
                // 1: for the change of 0.2 at amin 0.1 it is about 1.61. The weight for before is
                // then negative, about -0.61, hence the absolute value.
                const double byNow = rate + change * slope;
                const double byBefore = std::fabs(1.0 - byNow);
                out.value.at(x, y)[c] = result;
                out.margin.at(x, y)[c] = byNow * nowMargin + byBefore * beforeMargin + halfFloatStep(result);
            }
    return out;
}

ExpectedField currentMask(const Texture& input, ImageCorner maxUV, int fieldHeight, const MaskSettings& settings)
{
    // The horizontal pass has to come first, because a vertical pass would find channels 1 and 2
    // still empty.
    return blurPass(blurPass(maskPass(input, maxUV, fieldHeight, settings), true), false);
}

double smoothingRate(double edgeSmooth, double fieldDeltaTime)
{
    // Written as a negation so that NaN also switches smoothing off.
    if (!(edgeSmooth > 0.001))
        return 1.0;
    // The exponent counts 60ths of a second, which keeps smoothing per second independent of frame
    // rate. At edgeSmooth 0.8 the rate is 1 - 0.72 = 0.28 for 1/60 s and 1 - 0.72² = 0.48 for 1/30
    // s.
    return 1.0 - std::pow(0.9 * edgeSmooth, fieldDeltaTime * 60.0);
}

void FieldClock::update(double hostTime)
{
    // A negative lastHostTime means no earlier frame. That case, and a host time that stands still
    // or runs backwards, falls back to a 60 fps step.
    if (lastHostTime < 0.0 || lastHostTime >= hostTime)
        step = 1.0 / 60.0;
    else
        step = std::clamp(hostTime - lastHostTime, 1.0 / 240.0, 1.0 / 15.0);
    lastHostTime = hostTime;
}

// Returns a reference to the stored field, which the next call overwrites; copy it to keep a
// frame.
const ExpectedField& MaskFieldHistory::frame(const ExpectedField& current, double edgeSmooth, double hostTime)
{
    // The smoothing runs before this frame's clock update, so it uses the previous step.
    const bool warm = warmUp_ < 1 && field_.value.texels.size() == current.value.texels.size();
    // Passing field_ as previous while assigning to it works because smoothingPass builds a
    // separate result first.
    field_ = smoothingPass(current, field_, smoothingRate(edgeSmooth, clock_.step), warm);
    warmUp_ = std::max(0, warmUp_ - 1);
    clock_.update(hostTime);
    return field_;
}

void MaskFieldHistory::recreate()
{
    field_ = ExpectedField();
    // Two frames pass through unsmoothed: frame tests the count before lowering it, so blending
    // resumes on the third.
    warmUp_ = 2;
    clock_.restart();
}

}  // namespace maskref
