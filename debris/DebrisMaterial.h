// The ten debris materials: how pieces fly, collide, live and look. Each field feeds the
// shader uniform of the same name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fx {

struct DebrisMaterial {
    float mG;         // gravity (negative rises; 0 ..< 0.5 floats with a small random gravity)
    float mTau;       // drag time constant, seconds
    float mInherit;   // share of the body velocity taken at birth
    float mPop;       // push away from the body surface
    float mSpin;      // tumbling speed
    float mFlutA;     // flutter amplitude
    float mFlutW;     // flutter angular frequency
    float mStretch;   // elongation with speed
    float mExpand;    // growth over life
    float mTwinkle;   // brightness flicker
    float mAdditive;  // self-illumination
    float mLife;      // nominal lifetime, seconds
    float mSizeMin;   // size range, radius in canvas heights
    float mSizeMax;
    float mSpawn;     // spawn-rate multiplier
    float mDrip;      // drips from the underside allowed
    float mQuant;     // pixel snapping
    float mTurb;      // random buffeting
    int32_t mShape;   // shape kind of the render pass
    float mSizeBy;    // violent motion picks big (positive) or small (negative) pieces
    float mRest;      // restitution
    float mFric;      // friction
    float mCollide;   // collides with body, floor and walls
};

constexpr int kDebrisMaterialCount = 10;
constexpr int kDebrisShapeKinds = 9;  // mShape runs 0 .. 8
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// The "Material" option, rounded: 0 "None", 1 "Auto", 2.. the rows in order.
constexpr long kMaterialNone = 0;

// The material row for a "Material" option index other than "None": "Auto" (and anything
// below 2) takes the effect's default preset, options above the last row clamp to it.
int debrisMaterialRow(long materialOption, int defaultPreset);

// The composite's text compiled for one shape kind: "#define DEBRIS_SHAPE k" after the
// "#version" line, so that only that kind's shape code is in the program.
std::string debrisShapeProgramText(std::string_view compositeText, int shapeKind);

// A composite program's text (the empty tiles' or the full composite's) with the final mix
// they share (debris/input_mix.glsl) after the "#version" line.
std::string debrisCompositeText(std::string_view programText, std::string_view inputMixText);

}  // namespace fx
