/*
 * Lets a test hold the shader against simulationStep by feeding both the same SimulationInputs and
 * the same starting state. gpuSimulationStep turns the inputs into named uniforms and textures,
 * draws one row of kPieceCount texels per state kind and reads it back. statesMatch then compares
 * the two resulting states component by component. storedAs belongs earlier in the path, where
 * scene images are rounded before either side samples them.
 */
#include "SimulationHarness.h"

#include <cmath>
#include <sstream>

namespace debris_test {

// Works on its own copy, so the caller's image stays as it was. A format other than the two tested
// here, such as the float state format, returns the values unrounded.
TexelImage storedAs(TexelImage image, GLenum format) {
    for (float& v : image.rgba) {
        if (format == GL_RGBA8) v = unorm8(v);
        else if (format == GL_RGBA16F) v = halfFloat(v);
    }
    return image;
}

// All four image pointers in `inputs` must be set, since they are dereferenced without a check.
// `out` is filled one kind per stage and has just its texel values replaced, so it must already be
// sized kPieceCount × 1. When a stage fails, the kinds before it already hold new values and the
// rest keep their old ones.
bool gpuSimulationStep(ShaderPass& pass, const DebrisState& in, const SimulationInputs& inputs, DebrisState* out,
                       std::string* error) {
    const MaterialRow& m = inputs.material;
    PassInputs passInputs;
    passInputs.floats = {
        {"useMotion", inputs.useMotion}, {"dt", inputs.dt},         {"amount", inputs.amount},
        {"inertia", inputs.inertia},     {"seed", inputs.seed},     {"aspect", inputs.aspect},
        {"mFloor", inputs.floorOn},      {"mCollide", inputs.collide}, {"mG", m.mG},
        {"mTau", m.mTau},                {"mInherit", m.mInherit},  {"mPop", m.mPop},
        {"mSpin", m.mSpin},              {"mLife", m.mLife},        {"mSizeMin", m.mSizeMin},
        {"mSizeMax", m.mSizeMax},        {"mSpawn", m.mSpawn},      {"mDrip", m.mDrip},
        {"mTurb", m.mTurb},              {"mSizeBy", m.mSizeBy},    {"mRest", m.mRest},
        {"mFric", m.mFric}};
    auto texture = [](const char* sampler, const TexelImage& image, GLenum format) {
        return PassTextureInput{sampler, image.width, image.height, format, image.rgba};
    };
    // Units as the plugin binds them: fxTex 0, s0Tex 1, s1Tex 2, s2Tex 3, physTex 4, fieldTex 5,
    // motionTex 6, s3Tex 7.
    passInputs.textures = {texture("fxTex", *inputs.canvas, kCanvasFormat),
                            texture("s0Tex", in.kinds[kS0], kStateFormat),
                            texture("s1Tex", in.kinds[kS1], kStateFormat),
                            texture("s2Tex", in.kinds[kS2], kStateFormat),
                            texture("physTex", *inputs.physics, kFieldFormat),
                            texture("fieldTex", *inputs.mask, kFieldFormat),
                            texture("motionTex", *inputs.motion, kFieldFormat),
                            texture("s3Tex", in.kinds[kS3], kStateFormat)};
    // The stage number doubles as the StateKind index, so stage 0 fills kS0 and stage 3 fills kS3.
    // Everything but this uniform stays the same between the passes.
    for (int stage = 0; stage < 4; ++stage) {
        passInputs.floats["stage"] = static_cast<float>(stage);
        PassImage image;
        if (!pass.run(kPieceCount, 1, kStateFormat, passInputs, &image, error)) return false;
        out->kinds[stage].rgba = image.rgba;
    }
    return true;
}

::testing::AssertionResult statesMatch(const DebrisState& gpu, const DebrisState& cpu, StateTolerance tolerance) {
    // Rows follow StateKind and columns follow the channel order in writePiece; a change to that
    // packing has to be made here too, or failures carry the wrong label.
    static const char* const kNames[4][4] = {{"pos.x", "pos.y", "vel.x", "vel.y"},
                                             {"life", "grav", "ang", "spin"},
                                             {"size", "sd", "spawned", "lifeS"},
                                             {"z", "vz", "tilt", "tspd"}};
    std::ostringstream failures;
    // Nine significant digits are enough to tell any two different float32 values apart.
    failures.precision(9);
    int count = 0;
    for (int kind = 0; kind < 4; ++kind)
        for (int i = 0; i < kPieceCount; ++i) {
            const Rgba g = gpu.get(kind, i), c = cpu.get(kind, i);
            for (int k = 0; k < 4; ++k) {
                const double error = std::abs(static_cast<double>(g[k]) - c[k]);
                // The two tolerances add up: with absolute 0.001 and relative 0.01, a reference of
                // 2 allows 0.021. Skipping on success, not counting on excess, makes a NaN on
                // either side count as a failure, because its comparison is false.
                if (error <= tolerance.absolute + tolerance.relative * std::abs(c[k])) continue;
                // Lists the first twelve in order of kind, then piece, while the count goes on to
                // the full total.
                if (++count <= 12)
                    failures << "\n  piece " << i << " " << kNames[kind][k] << ": gpu " << g[k] << ", reference " << c[k];
            }
        }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " state values differ beyond " << tolerance.absolute << " + "
                                         << tolerance.relative << " relative:" << failures.str();
}

}  // namespace debris_test
