// A CPU model of one debris simulation step, written from its definition in single
// precision: drag, buffeting, body collision, floor, walls, depth and rotation, life, bounds,
// and birth on the moving outline (24 candidates) or as a drip.
#pragma once

#include "DebrisMaterialRows.h"
#include "TexelImage.h"

#include <array>
#include <string>
#include <vector>

namespace debris_test {

constexpr int kPieceCount = 96;

// The four state kinds of all pieces, texel i of kind k = piece i, as the 96 × 1 targets hold them.
struct DebrisState {
    std::array<TexelImage, 4> kinds{TexelImage(kPieceCount, 1), TexelImage(kPieceCount, 1),
                                    TexelImage(kPieceCount, 1), TexelImage(kPieceCount, 1)};
    Rgba get(int kind, int piece) const { return kinds[kind].texel(piece, 0); }
    void set(int kind, int piece, const Rgba& value) { kinds[kind].set(piece, 0, value); }
};

enum StateKind { kS0, kS1, kS2, kS3 };

// Everything a step reads besides the state.
struct SimulationInputs {
    const TexelImage* canvas = nullptr;   // fxTex: the effect image (only alpha is used)
    const TexelImage* physics = nullptr;  // physTex: body velocity in r, g
    const TexelImage* mask = nullptr;     // fieldTex: r mask, g small blur, b large blur
    const TexelImage* motion = nullptr;   // motionTex: motion in r
    float useMotion = 1;
    float dt = 1.0f / 60.0f;
    float amount = 0.35f;
    float inertia = 1;
    float seed = 1;
    float aspect = 16.0f / 9.0f;
    float floorOn = 1;   // mFloor
    float collide = 1;   // mCollide: "Collide" × the material's own switch
    MaterialRow material{};
};

// What happened to each piece in a step, so a test can show that its scene really exercises
// the behaviour it names, and how close each branch decision came to going the other way.
struct PieceEvents {
    bool born = false, drip = false, bodyHit = false, floorHit = false, wallHit = false, leftBounds = false;
    bool depthLimited = false;
    int candidate = -1;  // which of the 24 candidates a birth took
};

struct StepTrace {
    std::array<PieceEvents, kPieceCount> pieces{};
    // The smallest distance of a compared value from its threshold over all decisions the
    // step took, and which decision that was. Scenes keep it well above float rounding.
    double smallestMargin = 1e30;
    std::string closestDecision;
    void decide(double value, double threshold, const char* what, int piece);
};

// The seed of debris frame `frame` (the counter after its increment).
float seedOfFrame(unsigned frame);

DebrisState simulationStep(const DebrisState& in, const SimulationInputs& inputs, StepTrace* trace = nullptr);

}  // namespace debris_test
