/*
 * Computes on the CPU the colour, mask and lighting values that shader results can be compared
 * with. Texture reads go through field and srcPM, which clamp the position and sample bilinearly;
 * srcRGB and maskAt build on srcPM. vol3D and rimTube3 take differences of neighbouring field
 * samples, turn them into a surface normal and light it. The functions only read the frame they
 * are given and keep nothing between calls.
 */
#include "LibraryReference.h"

#include "NoiseReference.h"
#include "WrapperReference.h"

#include <cmath>

namespace shader_reference {
namespace {

Vec2 clampUV(const Vec2& p) { return {clamp01(p[0]), clamp01(p[1])}; }

// Undoes premultiplication: (0.2, 0.1, 0, 0.5) becomes (0.4, 0.2, 0). Alpha of 1e-4 or less gives
// black, which avoids dividing by almost zero.
Vec3 straight(const Vec4& pm) {
    return pm[3] > 1e-4 ? rgbOf(pm) * (1.0 / pm[3]) : Vec3{0.0, 0.0, 0.0};
}

Vec3 normalize3(double x, double y, double z) { return fxNormalize(Vec3{x, y, z}); }

}  // namespace

Vec4 CpuTexture::texel(int x, int y) const {
    x = std::min(std::max(x, 0), width - 1);
    y = std::min(std::max(y, 0), height - 1);
    // Four floats per texel, row by row: with width 4, texel (1, 2) starts at 4 * (2 * 4 + 1) =
    // 36. The texture must not be empty, or the clamps above leave no valid index.
    const size_t i = 4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Vec4 CpuTexture::sample(Vec2 coordinate) const {
    // Texel centres lie at half-integers, hence the 0.5: with width 4, coordinate 0.5 gives x =
    // 1.5, an equal mix of texels 1 and 2. Coordinate 0 gives -0.5, whose floor is -1; texel
    // clamps that to 0, so the edge colour is kept.
    const double x = coordinate[0] * width - 0.5;
    const double y = coordinate[1] * height - 0.5;
    const double x0 = std::floor(x);
    const double y0 = std::floor(y);
    const double fx = x - x0;
    const double fy = y - y0;
    const int ix = static_cast<int>(x0);
    const int iy = static_cast<int>(y0);
    const Vec4 bottom = mix(texel(ix, iy), texel(ix + 1, iy), fx);
    const Vec4 top = mix(texel(ix, iy + 1), texel(ix + 1, iy + 1), fx);
    return mix(bottom, top, fy);
}

double luma(const Vec3& c) { return dot(c, Vec3{0.299, 0.587, 0.114}); }

Vec3 hex(int32_t h) {
    return Vec3{double((h >> 16) & 255), double((h >> 8) & 255), double(h & 255)} * (1.0 / 255.0);
}

Vec3 grad4(double t, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    // The four colours sit at t = 0, 1/3, 2/3 and 1. For t = 0.5 the scaled value is 1.5, halfway
    // from b to c; t = 1 reaches the last line with weight 1 and gives d.
    t = clamp01(t) * 3.0;
    if (t < 1.0) return mix(a, b, t);
    if (t < 2.0) return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}

Vec4 outPM(const Vec3& c, double a) {
    a = clamp01(a);
    return {clamp01(c[0]) * a, clamp01(c[1]) * a, clamp01(c[2]) * a, a};
}

Vec4 safePM(const Vec4& c) {
    // This test has to come before the clamps, since clamp01 lets NaN through. One non-finite
    // component clears the whole pixel.
    for (double v : c)
        if (!std::isfinite(v)) return {0.0, 0.0, 0.0, 0.0};
    const double a = clamp01(c[3]);
    // Keeps the premultiplied rule that no colour exceeds alpha: (0.9, 0.2, 0, 0.5) becomes (0.5,
    // 0.2, 0, 0.5).
    return {std::min(clamp01(c[0]), a), std::min(clamp01(c[1]), a), std::min(clamp01(c[2]), a), a};
}

Vec4 over(const Vec4& top, const Vec4& under) { return top + under * (1.0 - top[3]); }

Vec4 hudOver(const Vec3& col, double alpha, const Vec4& hud) {
    const double na = hud[3] + alpha * (1.0 - hud[3]);
    Vec3 result = col;
    // hud is premultiplied while col and the result are straight, hence the division by the
    // combined alpha. Black hud at alpha 0.5 over white at alpha 0.5 gives na = 0.75 and 0.25 /
    // 0.75 = 1/3. When almost nothing is covered, col stays as it is.
    if (na > 1e-4) result = (rgbOf(hud) + col * (alpha * (1.0 - hud[3]))) * (1.0 / na);
    return {result[0], result[1], result[2], na};
}

Vec2 rotate(double angle, const Vec2& v) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {c * v[0] - s * v[1], s * v[0] + c * v[1]};
}

Vec4 field(const LibraryFrame& frame, const Vec2& p) { return frame.maskField.sample(clampUV(p)); }

Vec4 srcPM(const LibraryFrame& frame, const Vec2& p) {
    // Clamping comes before scaling, so p = 1 lands on maxUV, the end of the used part of the
    // texture.
    const Vec2 uv = clampUV(p);
    return frame.inputTexture.sample({uv[0] * frame.maxUV[0], uv[1] * frame.maxUV[1]});
}

Vec3 srcRGB(const LibraryFrame& frame, const Vec2& p) { return straight(srcPM(frame, p)); }

double maskAt(const LibraryFrame& frame, const Vec2& p) {
    const Vec4 c = srcPM(frame, p);
    if (frame.scope < 0.5) return 1.0;
    const int m = static_cast<int>(frame.maskSource + 0.5);
    if (m == 1) {
        const double k = fxSmoothstep(frame.lumaKey - 0.04, frame.lumaKey + 0.04, luma(straight(c)));
        // straight returns black for transparent pixels, which a key near 0 would partly let
        // through, so they are set to 0 here. Elsewhere the key is a ramp 0.08 wide: with lumaKey
        // 0.5 it runs from 0.46 to 0.54.
        return c[3] < 1e-4 ? 0.0 : k;
    }
    return c[3];
}

Vec3 vol3D(const LibraryFrame& frame, const Vec3& col, const Vec2& uv, float amt) {
    if (amt <= 0.001f) return col;  // the threshold as a float32 literal compares on the GPU
    const Vec2 e = frame.fieldTexel * 2.0;
    const Vec4 F = field(frame, uv);
    const Vec4 fx1 = field(frame, {uv[0] + e[0], uv[1]});
    const Vec4 fx0 = field(frame, {uv[0] - e[0], uv[1]});
    const Vec4 fy1 = field(frame, {uv[0], uv[1] + e[1]});
    const Vec4 fy0 = field(frame, {uv[0], uv[1] - e[1]});

    const Vec2 gB{0.65 * fx1[2] + 0.35 * fx1[1] - 0.65 * fx0[2] - 0.35 * fx0[1],
                  0.65 * fy1[2] + 0.35 * fy1[1] - 0.65 * fy0[2] - 0.35 * fy0[1]};
    const Vec2 gL = F[0] < 0.2 ? Vec2{0.0, 0.0} : Vec2{fx1[3] - fx0[3], fy1[3] - fy0[3]};
    const Vec2 gM{fx1[0] - fx0[0], fy1[0] - fy0[0]};
    const Vec2 slope = gB * 7.0 + gM * 1.2 + gL * 1.8;
    // With no slope the normal is (0, 0, 1), facing the viewer.
    const Vec3 N = normalize3(-slope[0], -slope[1], 1.0);

    const Vec3 Ld = normalize3(-0.45, 0.55, 0.7);
    const Vec3 H = fxNormalize(Ld + Vec3{0.0, 0.0, 1.0});
    // The diffuse and specular terms of a flat surface. Dividing by the first and subtracting the
    // second makes dif 1 and spc 0 where the normal faces the viewer, so flat areas get no
    // brightening or highlight from them.
    const double flatD = 0.3 + Ld[2];
    const double flatS = fxPow(H[2], 40.0);

    const double dif = (0.3 + clamp01(dot(N, Ld))) / flatD;
    const double rim = fxPow(1.0 - clamp01(N[2]), 1.6);
    const double spc = std::max(fxPow(clamp01(dot(N, H)), 40.0) - flatS, 0.0);
    const double ao = F[2] > 0.98 ? 1.0 : 0.55 + 0.45 * fxSmoothstep(0.0, 0.6, F[2]);

    const Vec3 lit = col * (dif * ao) + (col * 0.6 + 0.4) * (rim * 0.7) + Vec3{1.0, 1.0, 1.0} * (0.55 * spc);
    // The relighting fades out with the field: where F[0] + 0.5 * F[1] is 0.02 or less, col comes
    // back unchanged.
    return mix(col, lit, amt * fxSmoothstep(0.02, 0.25, F[0] + 0.5 * F[1]));
}

Vec4 rimTube3(const LibraryFrame& frame, const Vec2& uv, float width, const Vec3& c0, const Vec3& c1,
              const Vec3& hi, double gloss, double inset, double lumpy) {
    if (width <= 0.001f) return {0.0, 0.0, 0.0, 0.0};  // float32 comparison, as on the GPU
    const double hw = 0.05 + 0.14 * width;
    const double cb = 0.5 + 0.2 * inset;

    // The noise position in float32 as the GPU forms it: a different rounding there can
    // move fbm2 to another lattice cell.
    const float aspect = static_cast<float>(frame.resolution[0]) / std::max(static_cast<float>(frame.resolution[1]), 1.0f);
    const float ppx = static_cast<float>(uv[0]) * aspect;
    const float ppy = static_cast<float>(uv[1]);
    const float noise = fbm2({7.0f * ppx, 7.0f * ppy + 0.1f * static_cast<float>(frame.time)});
    const double nz = (noise - 0.5) * lumpy * 1.2;

    const double b = field(frame, uv)[2];
    // w is 1 at the band's centre cb and 0 at a distance of hw. With width 1, inset 0 and no
    // noise, hw is 0.19 and b = 0.595 gives 1 - 0.095 / 0.19 = 0.5. Noise above 0.5 widens the
    // band when lumpy is positive, and noise below it narrows the band.
    const double w = 1.0 - std::abs(b - cb) / hw + nz;
    if (w <= 0.0) return {0.0, 0.0, 0.0, 0.0};

    const Vec2 e = frame.fieldTexel * 1.5;
    // Differences of the distance from the centre line, not of the field itself, so the normal
    // leans outward on both sides of the band.
    const double wx = std::abs(field(frame, {uv[0] + e[0], uv[1]})[2] - cb) -
                      std::abs(field(frame, {uv[0] - e[0], uv[1]})[2] - cb);
    const double wy = std::abs(field(frame, {uv[0], uv[1] + e[1]})[2] - cb) -
                      std::abs(field(frame, {uv[0], uv[1] - e[1]})[2] - cb);

    const double prof = fxSqrt(clamp01(w));
    // prof falls to 0 at the band's edge; the floor of 0.2 keeps the tilt finite there.
    const double tilt = 5.0 / (hw * std::max(prof, 0.2));
    const Vec3 N = normalize3(wx * tilt + 0.6 * nz, wy * tilt + 0.6 * nz, 1.0);

    const Vec3 Ld = normalize3(-0.4, 0.6, 0.7);
    const double df = std::max(dot(N, Ld), 0.0);
    const Vec3 reflected = Ld * -1.0 - N * (2.0 * dot(N, Ld * -1.0));  // reflect(-Ld, N)
    const double sp = fxPow(std::max(reflected[2], 0.0), 20.0 + 60.0 * gloss);
    const double fr = (1.0 - N[2]) * (1.0 - N[2]);

    const Vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * (sp * (0.4 + gloss)) + c1 * (fr * 0.35);
    // Softens the outer edge; the colour is multiplied by the same alpha, so the result is
    // premultiplied.
    const double al = fxSmoothstep(0.0, 0.15, w);
    return {col[0] * al, col[1] * al, col[2] * al, al};
}

}  // namespace shader_reference
