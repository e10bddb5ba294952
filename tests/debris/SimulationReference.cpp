/*
 * Advances the debris state by one step on the CPU, so that shader output has something to be
 * compared with. simulationStep unpacks each piece's four texels into a Piece, sends it to
 * Step::advanceLiving if it has life left or to Step::tryBirth if not, and packs it again. Pieces
 * never read one another, and their random draws are hashes of piece index and seed, so equal
 * inputs give equal results. Threshold comparisons on the way are reported to the StepTrace, which
 * keeps the closest one, so a test can tell whether rounding might have flipped a branch.
 */
#include "SimulationReference.h"

#include "DebrisHash.h"

#include <algorithm>
#include <cmath>

namespace debris_test {
namespace {

struct F2 {
    float x = 0, y = 0;
};
F2 operator+(F2 a, F2 b) { return {a.x + b.x, a.y + b.y}; }
F2 operator-(F2 a, F2 b) { return {a.x - b.x, a.y - b.y}; }
F2 operator*(F2 a, float s) { return {a.x * s, a.y * s}; }
F2 operator*(F2 a, F2 b) { return {a.x * b.x, a.y * b.y}; }
F2 operator/(F2 a, float s) { return {a.x / s, a.y / s}; }
float dot(F2 a, F2 b) { return a.x * b.x + a.y * b.y; }
float length(F2 a) { return std::sqrt(dot(a, a)); }

float clampf(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }
float smoothstepf(float e0, float e1, float x) {
    const float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }

Rgba sample(const TexelImage* image, F2 p) { return image->sampleLinear(p.x, p.y); }

// Central differences of the large-blur mask 0.004 either side.
F2 blurGradient(const SimulationInputs& in, F2 q) {
    auto B = [&](F2 p) { return sample(in.mask, p)[2]; };
    // The difference is not divided by the 0.008 between the samples, so callers normalise it and
    // test its length just against a tiny cutoff. It points towards higher blur, into the body: a
    // blur of 1 - u gives x = -0.008, and callers negate it to get the outward direction.
    return {B(q + F2{0.004f, 0}) - B(q - F2{0.004f, 0}), B(q + F2{0, 0.004f}) - B(q - F2{0, 0.004f})};
}

struct Piece {
    F2 pos, vel;
    float life, grav, ang, spin;
    float size, sd, spawned, lifeS;
    // The lifetime multiplier exactly as read, kept because lifeS may hold a substitute.
    float storedLifeS;
    float z, vz, tilt, tspd;
};

Piece readPiece(const DebrisState& s, int i) {
    const Rgba a = s.get(kS0, i), b = s.get(kS1, i), c = s.get(kS2, i), d = s.get(kS3, i);
    Piece p;
    p.pos = {a[0], a[1]};
    p.vel = {a[2], a[3]};
    p.life = b[0], p.grav = b[1], p.ang = b[2], p.spin = b[3];
    // Clearing `spawned` here means it is 1 just in the step that gives birth. A stored lifeS of
    // 0.1 or less, such as the 0 of an untouched texel, becomes 1 and keeps the life division in
    // advanceLiving away from zero.
    p.size = c[0], p.sd = c[1], p.spawned = 0, p.lifeS = c[3] > 0.1f ? c[3] : 1.0f;
    p.storedLifeS = c[3];
    p.z = d[0], p.vz = d[1], p.tilt = d[2], p.tspd = d[3];
    return p;
}

void writePiece(DebrisState* s, int i, const Piece& p) {
    s->set(kS0, i, {p.pos.x, p.pos.y, p.vel.x, p.vel.y});
    // Life can overshoot below zero in its last step; it is stored as exactly 0, and the next step
    // sends the piece to tryBirth.
    s->set(kS1, i, {std::max(p.life, 0.0f), p.grav, p.ang, p.spin});
    s->set(kS2, i, {p.size, p.sd, p.spawned, p.lifeS});
    s->set(kS3, i, {p.z, p.vz, p.tilt, p.tspd});
}

// Keeps references to the inputs and an unchecked trace pointer, so both must outlive it and the
// trace must not be null.
class Step {
public:
    Step(const SimulationInputs& in, StepTrace* trace) : in_(in), m_(in.material), trace_(trace) {}

    // Free motion comes first, so the contacts test the new position. Body, floor and walls follow
    // in that order, each working on what the one before left, and life and bounds are settled
    // last.
    void advanceLiving(Piece& p, int i) {
        const float fi = static_cast<float>(i);
        const float aspect = in_.aspect, dt = in_.dt;
        const float sizeMid = 0.5f * (m_.mSizeMin + m_.mSizeMax);
        // Larger pieces take longer to follow the drag. With sizes 0.01 to 0.03 the middle is
        // 0.02, so a piece of 0.04 gets twice mTau; the clamp holds the factor within 0.35 to 2.8.
        const float tau = m_.mTau * clampf(p.size / std::max(sizeMid, 0.0001f), 0.35f, 2.8f);
        const float k = std::exp(-dt / tau);
        // Terminal velocity, at which drag balances gravity; y points up, so positive grav gives a
        // downward value. Velocity closes in on it by the factor k.
        const F2 gv{0.0f, -p.grav * tau};
        const F2 vStart = p.vel;
        p.vel = gv + (vStart - gv) * k;
        const F2 buffet{h21(fi, in_.seed) - 0.5f, h21(in_.seed, fi + 5.0f) - 0.5f};
        // The square root of dt keeps the random spread over a given time about the same at any
        // frame rate: four kicks of dt add up to the variance of one kick of 4 dt. Dividing x by
        // aspect makes the kick equally strong on screen in both directions.
        p.vel = p.vel + buffet * m_.mTurb * F2{1.0f / aspect, 1.0f} * std::sqrt(dt) * 4.0f;
        // Exact integral of the drag curve from the starting velocity, so the buffet just added
        // does not move the piece until the next step.
        p.pos = p.pos + gv * dt + (vStart - gv) * tau * (1.0f - k);

        // Life runs down more slowly for a larger lifeS, so this is elapsed time divided by lifeS:
        // at lifeS 0.8 the 0.08 limit is reached after 0.064 seconds.
        const float age = (1.0f - p.life) * m_.mLife;
        // Births happen on the outline, so the age limit gives a new piece time to get clear
        // before the body can push it. Pieces further than 0.28 from the body's depth pass in
        // front or behind.
        if (in_.collide > 0.0f && age > 0.08f && std::abs(p.z) < 0.28f) {
            decide(age, 0.08, "collision age", i);
            decide(std::abs(p.z), 0.28, "collision depth", i);
            bodyCollision(p, i);
        }
        // Light or rising pieces skip the floor and may drift on until the bounds check ends them.
        if (in_.floorOn > 0.5f && in_.collide > 0.0f && p.grav > 0.05f) floorContact(p, i);
        if (in_.collide > 0.0f) sideWalls(p, i);

        p.vz *= k;
        const float zFree = p.z + p.vz * dt;
        p.z = clampf(zFree, -1.1f, 3.0f);
        if (p.z != zFree) trace_->pieces[i].depthLimited = true;
        p.ang += p.spin * dt;
        p.spin *= std::exp(-dt / 1.5f);
        p.tilt += p.tspd * dt;
        p.tspd *= std::exp(-dt / 2.0f);
        // With mLife 2 and lifeS 1.5, a step of 1/60 takes 1/180 of the life, so the piece lasts 3
        // seconds.
        p.life -= dt / (m_.mLife * p.lifeS);

        // The limit above is wider than the others, which leaves pieces thrown upwards room to
        // fall back into view.
        const bool outside = p.pos.x < -0.2f || p.pos.x > 1.2f || p.pos.y < -0.2f || p.pos.y > 1.35f;
        if (outside) {
            p.life = 0.0f;
            trace_->pieces[i].leftBounds = true;
        } else {
            decide(p.pos.x, -0.2, "bounds", i);
            decide(p.pos.x, 1.2, "bounds", i);
            decide(p.pos.y, -0.2, "bounds", i);
            decide(p.pos.y, 1.35, "bounds", i);
        }
        if (p.life > 0.0f) decide(p.life, 0.0, "end of life", i);
    }

    // Returns true when a candidate passed.
    bool tryBirth(Piece& p, int i) {
        const float fi = static_cast<float>(i);
        const float seed = in_.seed, aspect = in_.aspect;
        const float attempt = h21(fi, seed);
        // The default amount of 0.35 with mSpawn 1 gives 0.21; the cap keeps even large settings
        // at 0.95.
        const float threshold = std::min(in_.amount * 0.6f * m_.mSpawn, 0.95f);
        decide(attempt, threshold, "spawn attempt", i);
        if (!(attempt < threshold)) return false;
        // The first candidate that passes wins. Nothing is written to the piece before born, so 24
        // failures leave it as it was read.
        for (int kk = 0; kk < 24; ++kk) {
            const float k = static_cast<float>(kk);
            const F2 c{h21Scaled(fi * 1.37f + k, 1.0f, seed, 1.1f), h21(k * 2.11f + fi, seed * 1.7f + 3.0f)};
            const Rgba phys = sample(in_.physics, c);
            // Uses the same 1.6 scale as bodyCollision, so birth and collision agree on the body's
            // velocity.
            const F2 bv = F2{phys[0], phys[1]} * 1.6f;
            const float spd = length(F2{bv.x * aspect, bv.y});
            // Peaks at 1 where the large blur is 0.5 and falls to 0 at blur 0 or 1. The 0.35 limit
            // therefore admits blur values from 0.175 to 0.825.
            const float edge = 1.0f - std::abs(sample(in_.mask, c)[2] - 0.5f) * 2.0f;
            const float mot = in_.useMotion > 0.5f ? sample(in_.motion, c)[0] : 1.0f;
            const float alpha = sample(in_.canvas, c)[3];
            decide(edge, 0.35, "candidate edge", i);
            if (edge < 0.35f) continue;
            decide(mot, 0.3, "candidate motion", i);
            if (mot < 0.3f) continue;
            decide(alpha, 0.6, "candidate alpha", i);
            if (alpha < 0.6f) continue;
            const F2 gn = blurGradient(in_, c);
            // Where the blur is flat there is no outward direction; the zero vector then adds no
            // push and cannot qualify as an underside.
            const F2 nout = length(gn) > 0.00001f ? F2{-gn.x, -gn.y} / length(gn) : F2{};
            decide(spd, 0.15, "candidate speed", i);
            bool drip = false;
            // A slow candidate can be used just as a drip, which needs an outline facing
            // downwards. The size of mDrip does not matter here, just that it is positive.
            if (m_.mDrip > 0.0f && spd < 0.15f) {
                decide(nout.y, -0.55, "drip underside", i);
                drip = nout.y < -0.55f;
            }
            if (spd < 0.15f && !drip) continue;
            if (drip) {
                // The draw does not depend on the candidate, so a piece that fails it fails for
                // every drip spot in this step, though a fast candidate may still take it.
                const float gate = h21Scaled(fi + 3.0f, 1.0f, seed, 2.3f);
                decide(gate, 0.25, "drip gate", i);
                if (gate > 0.25f) continue;
            }
            born(p, i, c, bv, spd, nout, drip);
            trace_->pieces[i].candidate = kk;
            return true;
        }
        return false;
    }

private:
    void decide(double value, double threshold, const char* what, int piece) { trace_->decide(value, threshold, what, piece); }

    void bodyCollision(Piece& p, int i) {
        const float aspect = in_.aspect;
        const Rgba F = sample(in_.mask, p.pos);
        decide(F[0], 0.5, "inside body", i);
        if (!(F[0] > 0.5f)) return;
        const F2 g = blurGradient(in_, p.pos);
        // Lengths are measured in image heights from here on: velocities gain a factor of aspect
        // in x, and gradients lose one. Without this the normal would lean wrongly on a wide
        // image.
        const F2 gP{g.x / aspect, g.y};
        if (!(length(gP) > 0.000001f)) return;
        const F2 n = F2{-gP.x, -gP.y} / length(gP);
        const F2 vP{p.vel.x * aspect, p.vel.y};
        const Rgba phys = sample(in_.physics, p.pos);
        F2 bP = F2{phys[0], phys[1]} * 1.6f;
        bP.x *= aspect;
        F2 vr = vP - bP;
        const float vn = dot(vr, n);
        decide(vn, 0.0, "moving into the body", i);
        // A piece already moving away from the body keeps its velocity and is just pushed out
        // below. Otherwise the normal part is reversed and scaled, so vn = -0.2 with r = 0.5
        // leaves at 0.1, while friction takes its share of the sliding part.
        if (vn < 0.0f) {
            const F2 vt = vr - n * vn;
            const float r = m_.mRest * in_.collide;
            const float fr = m_.mFric * in_.collide;
            vr = n * (-r * vn) + vt * (1.0f - fr);
            p.spin += (vt.x * n.y - vt.y * n.x) * 40.0f * fr;
            p.tspd += std::abs(vn) * 6.0f * fr;
            p.vel = {(bP + vr).x / aspect, (bP + vr).y};
        }
        // Deeper pieces are pushed further: a small blur of 0.9 gives 0.4 × 0.03 + 0.004 = 0.016,
        // and 0.5 or less gives the minimum of 0.004.
        const float pen = std::max((F[1] - 0.5f) * 0.03f, 0.0f) + 0.004f;
        p.pos = p.pos + F2{n.x / aspect, n.y} * pen * in_.collide;
        trace_->pieces[i].bodyHit = true;
    }

    void floorContact(Piece& p, int i) {
        decide(p.grav, 0.05, "floor gravity", i);
        // Rest height of the piece's centre, half its size above 0.03: a size of 0.04 rests at
        // 0.05.
        const float fy = 0.03f + p.size * 0.5f;
        decide(p.pos.y, fy, "floor height", i);
        if (!(p.pos.y < fy)) return;
        trace_->pieces[i].floorHit = true;
        p.pos.y = fy;
        decide(p.vel.y, 0.0, "falling onto the floor", i);
        if (p.vel.y < 0.0f) {
            p.vel.y = -p.vel.y * m_.mRest;
            decide(p.vel.y, 0.06, "settling", i);
            // Ends the bouncing: a fall at 0.1 with mRest 0.5 would rebound at 0.05 and is stopped
            // instead.
            if (p.vel.y < 0.06f) p.vel.y = 0.0f;
            p.vel.x *= 1.0f - m_.mFric * 0.7f;
            p.spin *= 0.4f;
            p.tspd *= 0.3f;
        }
        // Sliding friction acts in each step of contact, also when the piece is not falling, on
        // top of the loss at impact.
        p.vel.x *= std::exp(-in_.dt * 6.0f * m_.mFric);
        // Moves the tilt a quarter of the way to the nearest half turn, whatever dt is. A tilt of
        // 2.0 heads for 3.14159 and becomes about 2.285.
        p.tilt = mixf(p.tilt, std::floor(p.tilt / 3.14159f + 0.5f) * 3.14159f, 0.25f);
    }

    void sideWalls(Piece& p, int i) {
        // Requires outward motion, so a piece beyond the edge but already heading back is not
        // snapped to the wall.
        if (p.pos.x < 0.0f && p.vel.x < 0.0f) {
            p.pos.x = 0.0f;
            p.vel.x = -p.vel.x * m_.mRest;
            trace_->pieces[i].wallHit = true;
        } else if (p.pos.x > 1.0f && p.vel.x > 0.0f) {
            p.pos.x = 1.0f;
            p.vel.x = -p.vel.x * m_.mRest;
            trace_->pieces[i].wallHit = true;
        } else {
            decide(p.pos.x, 0.0, "left wall", i);
            decide(p.pos.x, 1.0, "right wall", i);
        }
    }

    void born(Piece& p, int i, F2 c, F2 bv, float spd, F2 nout, bool drip) {
        const float fi = static_cast<float>(i);
        const float seed = in_.seed, aspect = in_.aspect, inertia = in_.inertia;
        // These four draws are shared by several properties; hx alone feeds sideways scatter,
        // gravity, lifetime and sd. Changing one hash argument therefore changes several results
        // at once.
        const float hx = h21(fi, seed + 7.0f);
        const float hy = h21(fi + 9.0f, seed);
        const float hz = h21Scaled(seed, 1.0f, fi, 3.0f);
        const float hw = h21Scaled(seed, 0.7f, fi + 11.0f, 1.0f);
        // Runs from 0 at the birth speed limit of 0.15 to 1 at 1.2, passing 0.5 at 0.675; drips,
        // being slower, get 0.
        const float strong = smoothstepf(0.15f, 1.2f, spd);
        p.pos = c;
        p.z = 0.0f;
        p.life = 1.0f;
        p.ang = 0.0f;
        p.tilt = 0.0f;
        const F2 inherited = bv * m_.mInherit * inertia;
        if (drip) {
            p.vel = {0.0f, -0.05f};
            p.vz = 0.0f;
        } else {
            p.vel = inherited + nout * m_.mPop * (0.6f + 0.8f * hz) * (0.5f + strong) * F2{1.0f / aspect, 1.0f} * inertia +
                    (F2{hx, hy} - F2{0.5f, 0.5f}) * F2{0.14f / aspect, 0.14f} * (0.5f + strong);
            p.vz = (hw - 0.5f) * 2.0f * (m_.mPop * 1.8f + 0.15f) * (0.4f + strong) * inertia;
        }
        // An mG from 0 up to 0.5 is replaced by a gentle fall: hx = 0.5 gives 0.08, and hx below
        // 0.25 stays under the 0.05 needed for floor contact. A negative mG keeps its sign, so
        // those pieces rise.
        p.grav = (m_.mG >= 0.0f && m_.mG < 0.5f) ? 0.02f + 0.12f * hx : m_.mG * (0.8f + 0.4f * hx);
        p.spin = (hy - 0.5f) * 2.0f * m_.mSpin * (0.5f + strong);
        p.tspd = (hz - 0.5f) * 2.0f * (m_.mSpin * 1.2f + 0.4f) * (0.4f + strong);
        const float sMid = 0.5f * (m_.mSizeMin + m_.mSizeMax);
        const float target = m_.mSizeBy >= 0.0f ? m_.mSizeMax : m_.mSizeMin;
        // The sign of mSizeBy picks the end towards which faster outlines pull the size, and its
        // magnitude how far; at 0 the middle size stays. The two random factors and the clamp
        // after them can still take the result outside mSizeMin to mSizeMax.
        float size = mixf(sMid, target, strong * std::abs(m_.mSizeBy)) * (0.65f + 0.7f * hz);
        size *= std::exp((hw - 0.5f) * 1.9f);
        p.size = clampf(size, m_.mSizeMin * 0.4f, m_.mSizeMax * 2.0f);
        if (!drip) {
            const float massK = clampf(p.size / std::max(sMid, 0.0001f), 0.4f, 2.5f);
            // Has to wait until the size is known. Just the push and scatter are divided by the
            // root of the mass factor, so a piece of 2.25 times the middle size gets them divided
            // by 1.5; the inherited body velocity gets its own random scale.
            p.vel = (p.vel - inherited) / std::sqrt(massK) + inherited * (0.7f + 0.6f * fract32(hy * 5.3f));
        }
        p.lifeS = 0.6f + 0.8f * fract32(hx * 7.31f + hw);
        p.sd = hx * 97.0f;
        p.spawned = 1.0f;
        trace_->pieces[i].born = true;
        trace_->pieces[i].drip = drip;
    }

    const SimulationInputs& in_;
    const MaterialRow& m_;
    StepTrace* trace_;
};

}  // namespace

void StepTrace::decide(double value, double threshold, const char* what, int piece) {
    const double margin = std::abs(value - threshold);
    // The strict comparison keeps the first of equal margins. Margins are plain differences, so
    // ages, speeds and positions compete on one scale.
    if (margin < smallestMargin) {
        smallestMargin = margin;
        closestDecision = std::string(what) + " of piece " + std::to_string(piece);
    }
}

// The remainder keeps the seed below 6165, where a float still has fraction bits to spare. Frames
// 9973 apart share a seed: 0 and 9973 both give 1.
float seedOfFrame(unsigned frame) { return static_cast<float>(frame % 9973u) * 0.61803f + 1.0f; }

// A trace passed in is added to, not reset, so reusing one over several steps gathers all their
// events and the smallest margin among them.
DebrisState simulationStep(const DebrisState& in, const SimulationInputs& inputs, StepTrace* trace) {
    StepTrace unused;
    StepTrace* record = trace ? trace : &unused;
    Step step(inputs, record);
    DebrisState out = in;
    for (int i = 0; i < kPieceCount; ++i) {
        Piece p = readPiece(in, i);
        // Decided from the state as read, so a piece that dies in this step can be reborn in the
        // next one at the earliest.
        if (p.life > 0.0f) {
            step.advanceLiving(p, i);
        } else if (!step.tryBirth(p, i)) {
            // A piece that stays dead keeps what it holds; its lifetime multiplier is only
            // read while it lives.
            p.lifeS = p.storedLifeS;
        }
        writePiece(&out, i, p);
    }
    return out;
}

}  // namespace debris_test
