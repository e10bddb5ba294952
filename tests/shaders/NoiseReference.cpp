/*
 * Computes hash and noise values on the CPU in float32, as reference numbers for shader output.
 * The hashes take the fractional part of products, so the order and rounding of each operation are
 * part of the result. vnoise interpolates hash21 values at lattice corners and fbm2 sums it over
 * octaves; snoise uses its own permutation hash and fbm3 sums that. No function keeps state, so
 * equal input gives equal output.
 */
#include "NoiseReference.h"

#include <algorithm>
#include <cmath>

namespace shader_reference {
namespace {

// Floor-based, so negative input wraps upwards: fract(-0.25) is 0.75, where std::fmod would give
// -0.25.
float fract(float x) { return x - std::floor(x); }
float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }
float stepf(float edge, float x) { return x < edge ? 0.0f : 1.0f; }

// q + dot(q, shuffled(q) + 33.33) on all three components.
Float3 scramble(Float3 q, Float3 shuffled) {
    const float d = q[0] * (shuffled[0] + 33.33f) + q[1] * (shuffled[1] + 33.33f) + q[2] * (shuffled[2] + 33.33f);
    return {q[0] + d, q[1] + d, q[2] + d};
}

// fract(p.xyx × (0.1031, 0.1030, 0.0973))
Float3 seed3(Float2 p) { return {fract(p[0] * 0.1031f), fract(p[1] * 0.1030f), fract(p[0] * 0.0973f)}; }

float mod289(float x) { return x - std::floor(x * (1.0f / 289.0f)) * 289.0f; }
// Callers add up to 288 + 1 to an earlier result, so x reaches about 577; (577 × 34 + 1) × 577 =
// 11320163 stays under 2^24 and is exact in float32.
float permute(float x) { return mod289((x * 34.0f + 1.0f) * x); }

}  // namespace

float hash11(float p) {
    p = fract(0.1031f * p);
    p = p * (p + 33.33f);
    // Twice the square: for an input of 10 the steps give 0.031, 1.0342, then 2.1391, and the
    // result is about 0.139.
    p = p * (p + p);
    return fract(p);
}

float hash21(Float2 p) {
    Float3 q{fract(p[0] * 0.1031f), fract(p[1] * 0.1031f), fract(p[0] * 0.1031f)};
    q = scramble(q, {q[1], q[2], q[0]});
    return fract((q[0] + q[1]) * q[2]);
}

Float2 hash22(Float2 p) {
    Float3 q = seed3(p);
    q = scramble(q, {q[1], q[2], q[0]});
    return {fract((q[0] + q[1]) * q[2]), fract((q[0] + q[2]) * q[1])};
}

Float3 hash32(Float2 p) {
    Float3 q = seed3(p);
    // The shuffle order differs from hash22's, so the first two components are not hash22 of the
    // same point.
    q = scramble(q, {q[1], q[0], q[2]});
    return {fract((q[0] + q[1]) * q[2]), fract((q[0] + q[2]) * q[1]), fract((q[1] + q[2]) * q[0])};
}

float vnoise(Float2 p) {
    const Float2 i{std::floor(p[0]), std::floor(p[1])};
    const Float2 f{p[0] - i[0], p[1] - i[1]};
    // Smoothstep weights: 0.25 becomes 0.15625. Their slope is zero at both cell edges, so
    // neighbouring cells join without a crease.
    const Float2 u{f[0] * f[0] * (3.0f - 2.0f * f[0]), f[1] * f[1] * (3.0f - 2.0f * f[1])};
    const float h00 = hash21(i);
    const float h10 = hash21({i[0] + 1.0f, i[1]});
    const float h01 = hash21({i[0], i[1] + 1.0f});
    const float h11 = hash21({i[0] + 1.0f, i[1] + 1.0f});
    return mixf(mixf(h00, h10, u[0]), mixf(h01, h11, u[0]), u[1]);
}

float fbm2(Float2 p) {
    const float c = std::cos(0.5f);
    const float s = std::sin(0.5f);
    float sum = 0.0f;
    float amplitude = 0.5f;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * vnoise(p);
        // Both components must come from the old p, hence the temporary.
        const Float2 rotated{c * p[0] - s * p[1], s * p[0] + c * p[1]};
        p = {rotated[0] * 2.03f + 11.7f, rotated[1] * 2.03f + 11.7f};
        amplitude *= 0.5f;
    }
    // The five amplitudes, 0.5 down to 0.03125, sum to 0.96875; a different octave count needs a
    // different divisor.
    return sum / 0.96875f;
}

// The published webgl-noise 3D simplex noise, component by component.
float snoise(Float3 v) {
    const float cx = 1.0f / 6.0f;
    const float cy = 1.0f / 3.0f;

    const float skew = v[0] * cy + v[1] * cy + v[2] * cy;
    Float3 i{std::floor(v[0] + skew), std::floor(v[1] + skew), std::floor(v[2] + skew)};
    const float unskew = i[0] * cx + i[1] * cx + i[2] * cx;
    const Float3 x0{v[0] - i[0] + unskew, v[1] - i[1] + unskew, v[2] - i[2] + unskew};

    // Which simplex: g = step(x0.yzx, x0.xyz), l = 1 - g, i1 = min(g, l.zxy), i2 = max(g, l.zxy).
    const Float3 g{stepf(x0[1], x0[0]), stepf(x0[2], x0[1]), stepf(x0[0], x0[2])};
    const Float3 l{1.0f - g[0], 1.0f - g[1], 1.0f - g[2]};
    const Float3 i1{std::min(g[0], l[2]), std::min(g[1], l[0]), std::min(g[2], l[1])};
    const Float3 i2{std::max(g[0], l[2]), std::max(g[1], l[0]), std::max(g[2], l[1])};
    std::array<Float3, 4> corner{};
    corner[0] = x0;
    for (int k = 0; k < 3; ++k) {
        corner[1][k] = x0[k] - i1[k] + cx;
        corner[2][k] = x0[k] - i2[k] + cy;
        // The last corner is one step on all axes: -1 + 3/6 = -0.5.
        corner[3][k] = x0[k] - 0.5f;
    }

    // Must follow x0, which needs the unreduced cell. Reducing here keeps the permute products
    // small.
    for (float& c : i) c = mod289(c);
    const std::array<Float3, 4> offset{{{0, 0, 0}, i1, i2, {1, 1, 1}}};
    std::array<float, 4> p{};
    for (int k = 0; k < 4; ++k) {
        float h = permute(i[2] + offset[k][2]);
        h = permute(h + i[1] + offset[k][1]);
        p[k] = permute(h + i[0] + offset[k][0]);
    }

    // Gradients: 7 × 7 points over a square mapped onto an octahedron.
    const float n = 0.142857142857f;
    const float nsx = n * 2.0f - 0.0f;
    const float nsy = n * 0.5f - 1.0f;
    const float nsz = n * 1.0f - 0.0f;
    float result = 0.0f;
    for (int k = 0; k < 4; ++k) {
        // p modulo 49, split into a column and a row: j = 17 gives xg = 2 and yg = 3.
        const float j = p[k] - 49.0f * std::floor(p[k] * nsz * nsz);
        const float xg = std::floor(j * nsz);
        const float yg = std::floor(j - 7.0f * xg);
        float gx = xg * nsx + nsy;
        float gy = yg * nsx + nsy;
        const float h = 1.0f - std::abs(gx) - std::abs(gy);
        // When h is not positive the point lies on the lower half and is folded over: gx = gy =
        // -13/14 gives h = -12/14, and both become 1/14.
        const float fold = -stepf(h, 0.0f);
        gx = gx + (std::floor(gx) * 2.0f + 1.0f) * fold;
        gy = gy + (std::floor(gy) * 2.0f + 1.0f) * fold;
        // Linear approximation of 1/sqrt(r) around r = 0.7; an exact square root would give
        // different values.
        const float norm = 1.79284291400159f - 0.85373472095314f * (gx * gx + gy * gy + h * h);
        gx *= norm;
        const float gyn = gy * norm;
        const float hn = h * norm;

        const Float3& x = corner[k];
        // Without the clamp, the even powers below would turn a distant corner's negative value
        // into a positive contribution.
        float m = std::max(0.6f - (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]), 0.0f);
        m = m * m;
        result += m * m * (gx * x[0] + gyn * x[1] + hn * x[2]);
    }
    return 42.0f * result;
}

float fbm3(Float3 p) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    for (int octave = 0; octave < 4; ++octave) {
        sum += amplitude * snoise(p);
        p = {2.02f * p[0] + 5.1f, 2.02f * p[1] + 1.7f, 2.02f * p[2] + 9.3f};
        amplitude *= 0.5f;
    }
    // Divides by the four amplitudes' sum, then moves the signed noise to be centred on 0.5.
    return 0.5f + 0.5f * sum / 0.9375f;
}

}  // namespace shader_reference
