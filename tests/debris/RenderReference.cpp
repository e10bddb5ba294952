/*
 * Computes in double precision, on the CPU, the colour the debris composite should give at one
 * point of the viewport. A PixelRenderer is built per point and first gathers the surrounding
 * canvas light; run() then asks piece() for each piece's look, stacks the looks into layers behind
 * and in front of the canvas, and applies the final mixes. marking() asks the same piece() but
 * keeps only whether each piece contributed. Nothing is kept between points, so the result depends
 * only on the inputs and the position.
 */
#include "RenderReference.h"

#include "DebrisHash.h"

#include <algorithm>
#include <cmath>

namespace debris_test {
namespace {

struct D2 {
    double x = 0, y = 0;
};
struct D3 {
    double x = 0, y = 0, z = 0;
};
// Colours in this form are mostly premultiplied by alpha; unpm() recovers the straight colour
// where lighting or blending needs it.
struct D4 {
    double r = 0, g = 0, b = 0, a = 0;
};

D2 operator+(D2 a, D2 b) { return {a.x + b.x, a.y + b.y}; }
D2 operator-(D2 a, D2 b) { return {a.x - b.x, a.y - b.y}; }
D2 operator*(D2 a, double s) { return {a.x * s, a.y * s}; }
double dot(D2 a, D2 b) { return a.x * b.x + a.y * b.y; }
double length(D2 a) { return std::sqrt(dot(a, a)); }

D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
D3 operator*(D3 a, D3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
D3 operator+(D3 a, double s) { return {a.x + s, a.y + s, a.z + s}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 splat(double s) { return {s, s, s}; }
D3 mix(D3 a, D3 b, double t) { return a * (1.0 - t) + b * t; }
D3 min1(D3 a) { return {std::min(a.x, 1.0), std::min(a.y, 1.0), std::min(a.z, 1.0)}; }
D3 normalize(D3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }
D3 reflect(D3 i, D3 n) { return i - n * (2.0 * dot(n, i)); }

D4 operator+(D4 a, D4 b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
D4 operator*(D4 a, double s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }
D3 rgb(D4 c) { return {c.r, c.g, c.b}; }
D4 withAlpha(D3 c, double a) { return {c.x, c.y, c.z, a}; }

double clampd(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }
double mixd(double a, double b, double t) { return a * (1.0 - t) + b * t; }
double smoothstepd(double e0, double e1, double x) {
    const double t = clampd((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
double stepd(double edge, double x) { return x < edge ? 0.0 : 1.0; }
double fractd(double x) { return x - std::floor(x); }
// Rounds down, so a negative x still lands in 0..y: modd(-1, 3) is 2, where std::fmod would give
// -1. The polygon shape needs this for negative angles.
double modd(double x, double y) { return x - y * std::floor(x / y); }
// Gives a fixed angle of 0 at the origin, where no direction is defined.
double satan(double y, double x) { return std::abs(x) + std::abs(y) < 1e-20 ? 0.0 : std::atan2(y, x); }

D4 texture(const TexelImage* image, D2 p) {
    const Rgba c = image->sampleLinear(p.x, p.y);
    return {c[0], c[1], c[2], c[3]};
}
D3 unpm(D4 c, D3 fallback) { return c.a > 0.001 ? rgb(c) * (1.0 / c.a) : fallback; }

const D3 kKeyLight{-0.4472, 0.6202, 0.6202};
constexpr double kCameraDistance = 2.0;

// One piece's contribution at a pixel: its colour and coverage, which layer, and its glow.
struct PieceLook {
    // The colour does not yet include the coverage m; run() multiplies it in after splitting off
    // the emissive share.
    D4 c;
    double m = 0;
    double emissive = 0;
    bool front = false;
};

class PixelRenderer {
public:
    // x is scaled by the aspect, so distances have the same unit, the viewport height, in both
    // directions. The inputs are held by reference and must outlive the renderer.
    PixelRenderer(const RenderInputs& in, double u, double v) : in_(in), m_(in.material), uv_{u, v} {
        aspect_ = in.aspect;
        P_ = {u * aspect_, v};
        mid_ = {aspect_ * 0.5, 0.5};
        // Average of four canvas samples 0.05 of the height away; the horizontal offset is divided
        // by the aspect to cover the same distance. The light dims with the canvas alpha: an
        // average alpha of 0.5 scales it by 0.65.
        const D4 envS = texture(in.canvas, uv_ + D2{0.05 / aspect_, 0}) + texture(in.canvas, uv_ - D2{0.05 / aspect_, 0}) +
                        texture(in.canvas, uv_ + D2{0, 0.05}) + texture(in.canvas, uv_ - D2{0, 0.05});
        env_ = unpm(envS * 0.25, splat(0.0)) * std::min(envS.a * 0.25 + 0.15, 1.0);
    }

    Rgba run() {
        const D4 f = texture(in_.canvas, uv_);
        D4 front, back;
        D3 glowF, glowB;
        double floorShadow = 0;
        // Index order matters, because each piece is laid over the earlier ones of its layer.
        for (int i = 0; i < kPieceCount; ++i) {
            PieceLook look;
            if (!piece(i, &floorShadow, &look)) continue;
            D4 c = look.c;
            if (look.emissive > 0) {
                // The emissive share is summed as glow, whatever the order, and removed from the
                // colour and alpha that cover. At emissive 1 a piece therefore hides nothing in
                // its layer.
                const D3 glow = rgb(c) * (look.m * look.emissive);
                (look.front ? glowF : glowB) = (look.front ? glowF : glowB) + glow;
                c = c * (1.0 - look.emissive);
            }
            c = c * look.m;
            D4& layer = look.front ? front : back;
            layer = c + layer * (1.0 - c.a);
        }
        // Glow has no alpha of its own, so its brightest channel serves as one, limited to 1.
        auto glowLayer = [](D3 g) { return withAlpha(g, clampd(std::max({g.x, g.y, g.z}), 0.0, 1.0)); };
        // Stacked from the front: front pieces, their glow, the canvas, back pieces, their glow,
        // and last the floor shadow, which is pure black with only an alpha.
        D4 behind = back + glowLayer(glowB) * (1.0 - back.a);
        behind = behind + D4{0, 0, 0, floorShadow} * (1.0 - behind.a);
        const D4 res = f + behind * (1.0 - f.a);
        const D4 infront = front + glowLayer(glowF) * (1.0 - front.a);
        D4 o = infront + res * (1.0 - infront.a);
        o.a = clampd(o.a, 0.0, 1.0);
        // Keeps every channel at or below alpha, as premultiplied colour requires; summed glow and
        // the brightness variation can exceed it.
        o = D4{clampd(o.r, 0.0, o.a), clampd(o.g, 0.0, o.a), clampd(o.b, 0.0, o.a), o.a};
        // The effect's final mix fades the pieces into the effect image alone.
        const double fa = clampd(f.a, 0.0, 1.0);
        const D4 image{clampd(f.r, 0.0, fa), clampd(f.g, 0.0, fa), clampd(f.b, 0.0, fa), fa};
        const double k = in_.effectMix;
        o = image * (1.0 - k) + o * k;
        // The host image is sampled only for a positive share, so it is not needed otherwise.
        if (in_.inputShare > 0.0f) o = blendedWithHostInput(o);
        return {static_cast<float>(o.r), static_cast<float>(o.g), static_cast<float>(o.b), static_cast<float>(o.a)};
    }

    // Straight colour and alpha, each the input's weighted by its share and the composite's by
    // the rest, clamped to 0..1 and premultiplied again.
    D4 blendedWithHostInput(const D4& o) const {
        const D4 host = texture(in_.hostInput, uv_);
        const double share = in_.inputShare;
        // Colours are weighted without regard to their alpha. Opaque white input at share 0.25
        // over a black effect of alpha 0.5 gives alpha 0.25 + 0.375 = 0.625 and channels 0.25 *
        // 0.625 = 0.156. A nearly transparent side counts as black.
        const D3 inputColour = host.a > 1e-4 ? rgb(host) * (1.0 / host.a) : splat(0.0);
        const D3 effectColour = o.a > 1e-4 ? rgb(o) * (1.0 / o.a) : splat(0.0);
        const double a = clampd(host.a * share + o.a * (1.0 - share), 0.0, 1.0);
        auto channel = [&](double input, double effect) {
            return std::min(clampd(input * share + effect * (1.0 - share), 0.0, 1.0) * a, a);
        };
        return {channel(inputColour.x, effectColour.x), channel(inputColour.y, effectColour.y),
                channel(inputColour.z, effectColour.z), a};
    }

    std::bitset<kPieceCount> marking() const {
        std::bitset<kPieceCount> pieces;
        for (int i = 0; i < kPieceCount; ++i) {
            // The shadow goes into a throwaway value: a piece that only darkens the floor here is
            // not marked.
            double floorShadow = 0;
            PieceLook look;
            pieces[i] = piece(i, &floorShadow, &look);
        }
        return pieces;
    }

private:
    D4 atlas(int i, D2 a) const {
        // The atlas has 12 columns and 8 rows, one tile per piece. Piece 25 is in column 1, row 2,
        // so its centre is at (1.5 / 12, 2.5 / 8) = (0.125, 0.3125).
        const D2 tile{static_cast<double>(i % 12), static_cast<double>(i / 12)};
        return texture(in_.atlas, D2{(tile.x + a.x) / 12.0, (tile.y + a.y) / 8.0});
    }

    // Returns false when the piece adds nothing to the layers at this pixel.
    bool piece(int i, double* floorShadow, PieceLook* look) const {
        // As used below, S0 holds position and velocity, S1[0] the remaining life from 1 down to
        // 0, S1[2] the angle, S2[0] the size, S2[1] a phase that varies the look per piece, S3[0]
        // the depth and S3[2] the tilt.
        const Rgba S0 = in_.state->get(kS0, i), S1 = in_.state->get(kS1, i), S2 = in_.state->get(kS2, i),
                   S3 = in_.state->get(kS3, i);
        const int shape = m_.mShape;
        // Depth 0 keeps the size, depth 2 halves it and depth -1 doubles it. The lower limit of
        // 0.35 avoids a zero or negative divisor and caps the magnification at about 5.7.
        const double persp = kCameraDistance / std::max(kCameraDistance + S3[0], 0.35);
        const D2 cp = mid_ + (D2{S0[0] * aspect_, S0[1]} - mid_) * persp;
        const D2 vP = D2{S0[2] * aspect_, S0[3]} * persp;
        const double spd = length(vP);
        const double sz0 = S2[0] * persp;
        // A radius meant to enclose the piece with its stretch, full expansion, flutter and motion
        // blur; pixels beyond it are skipped. A shape made to reach further would be cut off here.
        const double ext = sz0 * (1 + m_.mStretch * spd * 8) * (1 + m_.mExpand) * 1.7 + m_.mFlutA * 0.2 + spd * in_.lastDt * 1.5;
        const D2 dp0 = P_ - cp;

        const double hgt = S0[1] - 0.03;
        // Done before the early exits, since the shadow falls on pixels outside the piece itself.
        // Taking the maximum keeps overlapping shadows from adding up, and the step removes those
        // of dead pieces. At 0.1 above the floor line the strength is 0.5 * exp(-1.2), about 0.15.
        if (hgt < 0.2 && uv_.y < 0.08) {
            const D2 sp{P_.x - cp.x, (P_.y - 0.03) * 5};
            *floorShadow = std::max(*floorShadow, std::exp(-dot(sp, sp) / std::max(sz0 * sz0 * 2, 1e-6)) *
                                                      std::exp(-std::max(hgt, 0.0) * 12) * stepd(0.001, S1[0]) * 0.5);
        }
        if (dot(dp0, dp0) > ext * ext) return false;
        if (S1[0] <= 0) return false;

        const double life = S1[0];
        const double age = (1 - life) * m_.mLife;
        const double ph = S2[1];
        // Stays 0 until half the life is gone, then rises to 1 at the end; at life 0.25 it is 0.5.
        const double endB = 1 - smoothstepd(0, 0.5, life);
        const double sz = sz0 * (1 + m_.mExpand * (1 - life)) * (1 + 0.35 * endB);
        const D2 fl = D2{m_.mFlutA / std::max(static_cast<double>(m_.mFlutW), 0.001) * std::sin(m_.mFlutW * age + ph), 0} * persp;
        D2 dp = dp0 - fl;
        const double blurLen = spd * in_.lastDt * 0.5 / std::max(sz, 0.0001);
        // Divides the offset along the motion by 1 + blurLen, so a blurLen of 1 draws the piece
        // twice as long. Shapes 3 and 6 are left out because they apply blurLen in their own
        // stretch.
        if (spd > 0.0001 && shape != 3 && shape != 6) {
            const D2 e = vP * (1.0 / spd);
            dp = dp - e * (dot(dp, e) * (1 - 1 / (1 + blurLen)));
        }
        // Snaps the centre to the middle of a grid cell: with q = 0.1, 0.53 becomes 0.55. It
        // replaces dp, so the flutter and blur offsets above have no effect in this mode.
        if (m_.mQuant > 0.5) {
            const double q = std::max(sz, 0.004);
            dp = P_ - D2{(std::floor(cp.x / q) + 0.5) * q, (std::floor(cp.y / q) + 0.5) * q};
        }
        double ang = S1[2], tilt = S3[2];
        if (m_.mFlutW > 0) {
            ang += 0.7 * std::sin(m_.mFlutW * age + ph * 1.3);
            tilt += 0.9 * std::sin(m_.mFlutW * 0.7 * age + ph);
        }
        const double ct = std::cos(tilt);
        // Narrows a tilted piece, with a floor so that an edge-on one stays visible and lf.x never
        // divides by zero.
        const double fore = std::max(std::abs(ct), shape == 2 ? 0.38 : 0.2);
        const double ca = std::cos(ang), sa = std::sin(ang);
        // l is the offset turned into the piece's own axes, in units of its size; lf also undoes
        // the foreshortening, so the outlines below can be written as if seen face on.
        const D2 l = D2{ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y} * (1.0 / sz);
        const D2 lf{l.x / fore, l.y};
        D3 n = normalize(D3{ca * std::sin(tilt), sa * std::sin(tilt), ct});
        double dif = std::abs(dot(n, kKeyLight));
        double backside = ct < 0 ? 0.62 : 1.0;
        // Maps -1..1 onto the tile and stops short of its border, where linear filtering could
        // pick up the neighbouring tile.
        const D2 tuv{clampd(lf.x * 0.5 + 0.5, 0.02, 0.98), clampd(lf.y * 0.5 + 0.5, 0.02, 0.98)};
        const D2 centre{0.5, 0.5};
        double m = 0, emissive = 0, thick = 0;
        D4 c;

        switch (shape) {
        case 0: {
            const double th = satan(lf.y, lf.x);
            const double rr = 0.72 + 0.14 * std::sin(3 * th + ph) + 0.08 * std::sin(5 * th + 1.7 * ph);
            const double r = length(lf);
            m = 1 - smoothstepd(rr - 0.06, rr, r);
            // Marks a rim just inside the outline that is darkened later. It widens with tilt,
            // from 0.12 face on to 0.32 at a foreshortening of 0.2.
            thick = smoothstepd(rr - 0.12 - (1 - fore) * 0.25, rr - 0.04, r) * 0.35;
            c = atlas(i, tuv);
            break;
        }
        case 1: {
            // Gives 3, 4 or 5 sides: a phase of 1 yields 3 + floor(1.11) = 4.
            const double nn = 3 + std::floor(fractd(ph * 0.37) * 3);
            const double th = satan(lf.y, lf.x) + ph;
            // Outline radius of a regular polygon relative to its corners: 1 at a corner and
            // cos(pi / nn) at the middle of a side, about 0.71 for four sides.
            const double rp = std::cos(3.14159 / nn) / std::cos(modd(th, 6.28318 / nn) - 3.14159 / nn);
            const double r = length(lf);
            m = 1 - smoothstepd(0.82 * rp - 0.03, 0.82 * rp, r);
            thick = smoothstepd(0.82 * rp - 0.1 - (1 - fore) * 0.35, 0.82 * rp - 0.02, r);
            c = atlas(i, tuv);
            c = withAlpha(rgb(c) + splat(0.3 * thick * c.a), c.a);
            break;
        }
        case 2: {
            // Half-width tapering from 0.42 in the middle to 0 at both tips. The maximum keeps the
            // base of the power from going negative beyond them.
            const double w = 0.42 * std::pow(std::max(1 - lf.y * lf.y, 0.0), 0.7);
            m = (1 - smoothstepd(w - 0.05, w, std::abs(lf.x))) * stepd(std::abs(lf.y), 1);
            thick = smoothstepd(w - 0.1, w - 0.02, std::abs(lf.x)) * 0.25;
            c = atlas(i, tuv);
            D3 col = rgb(c) * (0.85 + 0.3 * smoothstepd(-0.4, 0.4, lf.x));
            col = col + D3{0.12, 0.14, 0.05} * (std::exp(-90 * lf.x * lf.x) * c.a);
            c = withAlpha(col, c.a);
            break;
        }
        case 3: {
            // A nearly still piece has no usable direction, so a fixed one replaces the division
            // by its speed.
            const D2 e = spd > 0.0001 ? vP * (1.0 / spd) : D2{0, -1};
            D2 q = D2{dot(dp, e), e.x * dp.y - e.y * dp.x} * (1.0 / sz);
            q.x /= 1 + m_.mStretch * spd * 8 + blurLen;
            const double r = length(q);
            m = 1 - smoothstepd(0.85, 1, r);
            const D3 body = unpm(atlas(i, centre), splat(0.6));
            // Treats the disc as a dome. The normal faces the viewer at the centre and leans
            // outward towards the rim, where fr rises to about 0.18 and mixes in the surrounding
            // light.
            const D3 nd{0.9 * q.x, 0.9 * q.y, std::sqrt(std::max(1 - 0.81 * dot(q, q), 0.0))};
            const double fr = std::pow(1 - nd.z, 3.0);
            D3 col = mix(body * 1.05 + 0.08, env_ + body * 0.6 + 0.25, fr);
            col = col + splat(std::pow(std::max(dot(reflect(D3{} - kKeyLight, nd), D3{0, 0, 1}), 0.0), 50) * 1.6);
            c = withAlpha(col, 0.85 + 0.15 * fr);
            n = nd;
            dif = 1;
            backside = 1;
            break;
        }
        case 4: {
            const double rot = age * (0.6 + 0.4 * fractd(ph));
            // Two side puffs circle the main one in opposite directions, so the outline keeps
            // changing with age.
            const D2 o1 = D2{std::cos(ph + rot), std::sin(ph + rot)} * 0.45;
            const D2 o2 = D2{std::cos(1.7 * ph - rot), std::sin(1.7 * ph - rot)} * 0.4;
            const double r = length(l);
            const D2 a = l - o1, b = l - o2;
            m = (std::exp(-2.2 * r * r) + 0.7 * std::exp(-3 * dot(a, a)) + 0.6 * std::exp(-3.5 * dot(b, b))) * 0.32;
            const D2 at{clampd(l.x * 0.15 + 0.5, 0.02, 0.98), clampd(l.y * 0.15 + 0.5, 0.02, 0.98)};
            c = withAlpha(unpm(atlas(i, at), splat(0.5)), 1);
            emissive = m_.mAdditive;
            break;
        }
        case 5: {
            const double r = length(l);
            const double tw = 0.55 + 0.45 * std::sin(in_.ptime * (14 + 10 * fractd(ph)) + 5 * ph);
            m = (std::exp(-14 * r * r) + (std::exp(-22 * std::abs(l.x)) * std::exp(-1.5 * l.y * l.y) +
                                         std::exp(-22 * std::abs(l.y)) * std::exp(-1.5 * l.x * l.x)) * 0.5) *
                mixd(1, tw, m_.mTwinkle);
            c = withAlpha(mix(unpm(atlas(i, centre), splat(1)), splat(1), 0.35) * 1.6, 1);
            emissive = 1;
            break;
        }
        case 6: {
            const D2 e = spd > 0.0001 ? vP * (1.0 / spd) : D2{0, 1};
            const D2 q = D2{dot(dp, e), e.x * dp.y - e.y * dp.x} * (1.0 / sz);
            const double len = 1 + m_.mStretch * spd * 14 + blurLen;
            // The streak trails behind the motion: with len = 4 it fades out 4 sizes behind the
            // centre and 1.2 sizes ahead of it.
            const double along = clampd(q.x / len, -1, 0.3);
            m = std::exp(-6 * q.y * q.y) * smoothstepd(-1, -0.2, along) * (1 - smoothstepd(0, 0.3, q.x / len));
            m *= mixd(1, 0.7 + 0.3 * std::sin(30 * in_.ptime + 7 * ph), m_.mTwinkle);
            const double cool = smoothstepd(0, 1, age / std::max(static_cast<double>(m_.mLife), 0.001));
            const D3 hot = mix(unpm(atlas(i, centre), D3{1, 0.7, 0.3}), D3{1, 0.95, 0.8}, 0.4) * 1.8;
            c = withAlpha(mix(hot, D3{1, 0.35, 0.08}, cool * 0.6), 1);
            emissive = 1;
            break;
        }
        case 7: {
            m = 1 - smoothstepd(0.7, 1, length(l));
            c = withAlpha(unpm(atlas(i, centre), splat(0.7)) * (0.8 + 0.4 * h21(static_cast<float>(i), 3.0f)), 1);
            break;
        }
        default: {
            // The hash input changes 15 times per unit of ptime, so a piece dropped by this test
            // stays hidden for that whole step.
            if (h21(static_cast<float>(i), std::floor(in_.ptime * 15.0f)) < 0.18f) return false;
            const D2 lq = dp * (1.0 / sz);
            const double edge = std::max(std::abs(lq.x), std::abs(lq.y));
            m = stepd(edge, 0.7);
            thick = stepd(0.55, edge) * 0.4;
            c = atlas(i, D2{clampd(lq.x * 0.5 + 0.5, 0.02, 0.98), clampd(lq.y * 0.5 + 0.5, 0.02, 0.98)});
            break;
        }
        }

        // Emissive shapes give off their own light and shape 3 has already computed its shading,
        // so both skip this.
        if (emissive < 0.5 && shape != 3) {
            const D3 alb = unpm(c, splat(0.5));
            const double nearFloor = std::exp(-std::max(S0[1] - 0.03, 0.0) * 10);
            const D3 floorBounce = unpm(texture(in_.canvas, D2{uv_.x, 0.04}), env_) * (0.25 * nearFloor);
            D3 col = alb * ((0.34 + 0.8 * dif) * backside) + env_ * alb * 0.45 + floorBounce * alb;
            // A rim value of 0.35 darkens the colour to 1 - 0.35 * 0.45, about 84 percent.
            col = mix(col, col * 0.55, thick);
            const bool shiny = shape == 1 || shape == 3 || shape == 8;
            if (shiny) col = col + splat(std::pow(std::max(dot(reflect(D3{} - kKeyLight, n), D3{0, 0, 1}), 0.0), 40) * 0.8);
            c = withAlpha(min1(col) * c.a, c.a);
        }
        // Brightness between 0.72 and 1.28, fixed per piece by its phase. It comes after the limit
        // to 1, so channels may exceed alpha until run() clamps them.
        c = withAlpha(rgb(c) * (0.72 + 0.56 * fractd(ph * 3.17)), c.a);
        // Thins the puff by the area it has gained: with mExpand 1 at half life it is 1.5 times as
        // wide and its coverage is divided by 2.25.
        if (shape == 4) m /= std::pow(1 + m_.mExpand * (1 - life), 2.0);
        if (shape == 5) m += 0.18 / (1 + 10 * dot(l, l));
        const double rb = length(lf);
        const double blob = std::exp(-1.6 * rb * rb) * 0.85;
        // Late in life the sharp outline gives way to a soft round blob, and the coverage falls to
        // 15 percent before the final fade below.
        m = mixd(m, std::min(m, blob) + 0.35 * blob, endB) * (1 - 0.85 * endB);
        const double dz = S3[0];
        m *= 1 - clampd(std::abs(dz) * 0.35, 0, 0.6) * 0.35;
        if (dz > 0) c = withAlpha(rgb(c) * (1 - clampd(dz * 0.18, 0, 0.45)), c.a);
        m *= smoothstepd(0, 0.3, life) / (1 + blurLen * 0.3);
        if (m <= 0.001) return false;
        look->c = c;
        look->m = m;
        look->emissive = emissive;
        // Negative depth is nearer the viewer. Pieces within 0.05 of the canvas plane stay in the
        // back layer.
        look->front = dz < -0.05;
        return true;
    }

    const RenderInputs& in_;
    const MaterialRow& m_;
    D2 uv_;
    double aspect_;
    D2 P_, mid_;
    D3 env_;
};

}  // namespace

Rgba renderPixel(const RenderInputs& in, double u, double v) { return PixelRenderer(in, u, v).run(); }

// Uses the same per-piece test as renderPixel(), so a set bit means that piece adds colour or glow
// to a layer at this point.
std::bitset<kPieceCount> piecesMarking(const RenderInputs& in, double u, double v) {
    return PixelRenderer(in, u, v).marking();
}

}  // namespace debris_test
