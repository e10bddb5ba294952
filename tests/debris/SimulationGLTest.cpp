// The simulation shader against the CPU reference, frame after frame: each frame starts both
// from the state the GPU wrote in the frame before (as the plugin's ping-pong does), so a
// difference shows in the frame that makes it.
#include "DebrisHash.h"
#include "SimulationHarness.h"
#include "SimulationScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

namespace debris_test {
namespace {

// State is float32 on both sides. The largest honest difference comes from exp() of the
// drag: (1 − k) for k close to 1 loses most of its digits, so one ulp of k moves a heavy,
// fast piece by ~1e-5 of a canvas height per frame.
constexpr StateTolerance kStateTolerance{2e-5, 1e-5};
// Every branch the reference took was at least this far from going the other way, far above
// the differences above, so the GPU must take the same branches. The hash is reproduced bit
// for bit (DebrisHash.h); sampled fields and accumulated lives differ by ~1e-6. The scenes
// and frame ranges were chosen to keep this margin (seeds are the plugin's own sequence from
// frame 1); a scene that drifts onto a knife edge fails here instead of flaking.
constexpr double kDecisionMargin = 2e-5;

class SimulationGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!passContextReady(&error_)) return;
        pass_.create("debris/simulation.frag.glsl", &error_);
    }
    static void TearDownTestSuite() {
        if (pass_.created() && passContextReady(nullptr)) pass_.release();
    }
    void SetUp() override { ASSERT_TRUE(pass_.created()) << error_; }

    // Frames 1..frames of the debris frame counter; `adjust` may change the inputs of a frame.
    // Returns the per-frame traces of the reference; the final GPU state goes to *last.
    std::vector<StepTrace> runFrames(const SimulationScene& scene, const MaterialRow& material, DebrisState state,
                                     int frames, const std::function<void(SimulationInputs&)>& adjust,
                                     DebrisState* last = nullptr) {
        std::vector<StepTrace> traces;
        for (int frame = 1; frame <= frames; ++frame) {
            SimulationInputs in = scene.inputs(material, seedOfFrame(static_cast<unsigned>(frame)));
            if (adjust) adjust(in);
            StepTrace trace;
            const DebrisState want = simulationStep(state, in, &trace);
            DebrisState got;
            std::string error;
            EXPECT_TRUE(gpuSimulationStep(pass_, state, in, &got, &error)) << error;
            EXPECT_TRUE(statesMatch(got, want, kStateTolerance)) << "frame " << frame;
            EXPECT_GT(trace.smallestMargin, kDecisionMargin)
                << "frame " << frame << ": the scene puts " << trace.closestDecision << " on a knife edge";
            traces.push_back(trace);
            state = got;
            if (::testing::Test::HasFailure()) break;
        }
        if (last) *last = state;
        return traces;
    }

    static ShaderPass pass_;
    static std::string error_;
};
ShaderPass SimulationGLTest::pass_;
std::string SimulationGLTest::error_;

int count(const std::vector<StepTrace>& traces, bool PieceEvents::*event) {
    int n = 0;
    for (const StepTrace& t : traces)
        for (const PieceEvents& p : t.pieces) n += p.*event ? 1 : 0;
    return n;
}

// Pieces are born on the outline of a moving body, fly off, tumble, and come back into the
// body once old enough to collide with it.
struct OutlineCase {
    const char* name;
    MaterialIndex material;
    float dt;
    float inertia;
};
std::ostream& operator<<(std::ostream& os, const OutlineCase& c) { return os << c.name; }

class OutlineBirths : public SimulationGLTest, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(OutlineBirths, MatchTheReferenceFrameByFrame) {
    const OutlineCase& c = GetParam();
    const auto traces = runFrames(movingOutlineScene(), materialRows()[c.material], DebrisState{}, 10,
                                  [&](SimulationInputs& in) {
                                      in.dt = c.dt;
                                      in.inertia = c.inertia;
                                  });
    // The scene must really do what it is here for.
    EXPECT_GT(count(traces, &PieceEvents::born), 20);
    EXPECT_EQ(count(traces, &PieceEvents::drip), 0);
    if (materialRows()[c.material].mCollide > 0) {
        EXPECT_GT(count(traces, &PieceEvents::bodyHit), 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Materials, OutlineBirths,
                         ::testing::Values(OutlineCase{"Fragment", kFragment, 1.0f / 60.0f, 1.0f},
                                           OutlineCase{"LeafPaper", kLeafPaper, 1.0f / 60.0f, 1.0f},
                                           OutlineCase{"GasFireBuffeted", kGasFire, 1.0f / 30.0f, 1.0f},
                                           OutlineCase{"SparksHalfInertia", kSparks, 1.0f / 60.0f, 0.5f},
                                           OutlineCase{"LightPassesThrough", kLight, 1.0f / 60.0f, 1.5f}),
                         [](const ::testing::TestParamInfo<OutlineCase>& test) { return std::string(test.param.name); });

TEST_F(SimulationGLTest, BirthsTryAllTwentyFourCandidates) {
    const auto traces = runFrames(narrowOutlineScene(), materialRows()[kSparks], DebrisState{}, 24,
                                  [](SimulationInputs& in) {
                                      in.amount = 1.0f;
                                      in.dt = 1.0f / 15.0f;
                                  });
    int lastCandidate = -1, births = 0;
    for (const StepTrace& t : traces)
        for (const PieceEvents& p : t.pieces) {
            lastCandidate = std::max(lastCandidate, p.candidate);
            births += p.born;
        }
    EXPECT_GT(births, 20);
    EXPECT_EQ(lastCandidate, 23) << "no birth in the scene needed the last candidate";
}

TEST_F(SimulationGLTest, DripsFallFromAStillUnderside) {
    for (MaterialIndex material : {kWater, kViscous}) {
        SCOPED_TRACE(material == kWater ? "Water" : "Viscous");
        DebrisState last;
        const auto traces = runFrames(stillCeilingScene(), materialRows()[material], DebrisState{}, 6, nullptr, &last);
        const int born = count(traces, &PieceEvents::born);
        EXPECT_GT(born, 10);
        EXPECT_EQ(count(traces, &PieceEvents::drip), born) << "on a still body every birth is a drip";
    }
}

TEST_F(SimulationGLTest, WithoutDripsAStillBodySpawnsNothing) {
    DebrisState last;
    const auto traces = runFrames(stillCeilingScene(), materialRows()[kSolid], DebrisState{}, 4, nullptr, &last);
    EXPECT_EQ(count(traces, &PieceEvents::born), 0);
    for (int i = 0; i < kPieceCount; ++i) EXPECT_EQ(last.get(kS1, i)[0], 0.0f) << "piece " << i;
}

// Hand-made pieces in an empty frame (no candidate can pass, so nothing else moves).
struct FlightCase {
    const char* name;
    MaterialIndex material;
    float floorOn;
    const SimulationScene& (*scene)();
    PieceSetup piece;
    int frames;
    bool PieceEvents::*event;  // must happen in some frame of the reference
    bool expected;
};
std::ostream& operator<<(std::ostream& os, const FlightCase& c) { return os << c.name; }

const SimulationScene& empty() {
    static const SimulationScene scene = emptyScene();
    return scene;
}
const SimulationScene& bodyWall() {
    static const SimulationScene scene = bodyWallScene();
    return scene;
}

class Flights : public SimulationGLTest, public ::testing::WithParamInterface<FlightCase> {};

TEST_P(Flights, MatchTheReferenceFrameByFrame) {
    const FlightCase& c = GetParam();
    DebrisState state;
    placePiece(&state, c.piece);
    const auto traces = runFrames(c.scene(), materialRows()[c.material], state, c.frames,
                                  [&](SimulationInputs& in) { in.floorOn = c.floorOn; });
    bool happened = false;
    for (const StepTrace& t : traces) happened = happened || t.pieces[c.piece.index].*c.event;
    EXPECT_EQ(happened, c.expected) << "the reference's story of " << c.name << " is not the intended one";
}

//                                 index x      y      vx     vy     life  grav  ang  spin size   sd   lifeS z     vz    tilt tspd
constexpr PieceSetup kFalling{     7,    0.5f,  0.8f,  0.1f,  0.0f,  0.9f, 4.9f, 0.3f, 2.0f, 0.02f, 12.f, 1.1f, 0.2f, 0.3f, 0.4f, 1.5f};
constexpr PieceSetup kHitsFloor{   11,   0.4f,  0.06f, 0.2f,  -1.0f, 0.7f, 4.9f, 0.0f, 3.0f, 0.02f, 40.f, 0.9f, 0.0f, 0.0f, 2.0f, 4.0f};
constexpr PieceSetup kSettles{     12,   0.4f,  0.042f, 0.3f, -0.1f, 0.7f, 4.9f, 0.0f, 3.0f, 0.02f, 40.f, 0.9f, 0.0f, 0.0f, 2.9f, 1.0f};
constexpr PieceSetup kFloatsLow{   13,   0.3f,  0.05f, 0.0f,  -0.3f, 0.6f, 0.04f, 0.0f, 1.0f, 0.02f, 3.f,  1.2f, 0.1f, 0.0f, 0.0f, 0.5f};
constexpr PieceSetup kLightLow{    14,   0.3f,  0.05f, 0.0f,  -0.3f, 0.6f, 0.1f, 0.0f, 0.0f, 0.01f, 3.f,  1.2f, 0.1f, 0.0f, 0.0f, 0.0f};
constexpr PieceSetup kThroughFloor{15,   0.5f,  0.05f, 0.0f,  -3.0f, 0.8f, 4.9f, 0.0f, 0.0f, 0.02f, 5.f,  1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr PieceSetup kRightWall{   16,   0.995f, 0.5f, 1.0f,  0.2f,  0.8f, 0.1f, 0.0f, 1.0f, 0.02f, 5.f,  1.0f, -0.3f, -0.5f, 0.0f, 0.0f};
constexpr PieceSetup kLeftWall{    17,   0.004f, 0.5f, -0.8f, 0.0f,  0.8f, 4.9f, 0.0f, 1.0f, 0.02f, 5.f,  1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr PieceSetup kRisesOut{    18,   0.5f,  1.33f, 0.0f,  1.0f,  0.8f, -0.9f, 0.0f, 0.5f, 0.03f, 5.f,  1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr PieceSetup kEndOfLife{   19,   0.5f,  0.5f,  0.0f,  0.0f,  0.012f, 0.1f, 0.0f, 0.0f, 0.02f, 5.f,  0.7f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr PieceSetup kIntoBody{    20,   0.47f, 0.5f,  -0.5f, 0.1f,  0.5f, 4.9f, 0.0f, 1.0f, 0.02f, 8.f,  1.0f, 0.1f, 0.0f, 0.0f, 0.0f};
constexpr PieceSetup kBodyTooDeep{ 21,   0.47f, 0.5f,  -0.5f, 0.1f,  0.5f, 4.9f, 0.0f, 1.0f, 0.02f, 8.f,  1.0f, 0.35f, 0.0f, 0.0f, 0.0f};
constexpr PieceSetup kNearest{     23,   0.5f,  0.6f,  0.0f,  0.0f,  0.8f, 0.1f, 0.0f, 0.0f, 0.02f, 5.f,  1.0f, -1.05f, -4.0f, 0.0f, 0.0f};
constexpr PieceSetup kFarthest{    24,   0.5f,  0.6f,  0.0f,  0.0f,  0.8f, 0.1f, 0.0f, 0.0f, 0.02f, 5.f,  1.0f, 2.95f, 5.0f, 0.0f, 0.0f};
constexpr PieceSetup kBodyTooYoung{22,   0.47f, 0.5f,  -0.5f, 0.1f,  0.99f, 4.9f, 0.0f, 1.0f, 0.02f, 8.f, 1.0f, 0.1f, 0.0f, 0.0f, 0.0f};

INSTANTIATE_TEST_SUITE_P(
    Pieces, Flights,
    ::testing::Values(FlightCase{"FallsUnderGravityAndDrag", kSolid, 1, empty, kFalling, 8, &PieceEvents::floorHit, false},
                      FlightCase{"BouncesOnTheFloor", kSolid, 1, empty, kHitsFloor, 4, &PieceEvents::floorHit, true},
                      FlightCase{"SettlesOnTheFloor", kLeafPaper, 1, empty, kSettles, 4, &PieceEvents::floorHit, true},
                      FlightCase{"LowGravityIgnoresTheFloor", kFragment, 1, empty, kFloatsLow, 6, &PieceEvents::floorHit, false},
                      FlightCase{"LightIgnoresTheFloor", kLight, 1, empty, kLightLow, 6, &PieceEvents::floorHit, false},
                      FlightCase{"GroundOffFallsOutOfBounds", kSolid, 0, empty, kThroughFloor, 6, &PieceEvents::leftBounds, true},
                      FlightCase{"RightWall", kFragment, 1, empty, kRightWall, 3, &PieceEvents::wallHit, true},
                      FlightCase{"LeftWall", kSolid, 1, empty, kLeftWall, 3, &PieceEvents::wallHit, true},
                      FlightCase{"RisesOutOfTheTop", kGasFire, 1, empty, kRisesOut, 3, &PieceEvents::leftBounds, true},
                      FlightCase{"LifeRunsOut", kLight, 1, empty, kEndOfLife, 2, &PieceEvents::bodyHit, false},
                      FlightCase{"BouncesOffTheBody", kSolid, 1, bodyWall, kIntoBody, 3, &PieceEvents::bodyHit, true},
                      FlightCase{"PassesBehindTheBody", kSolid, 1, bodyWall, kBodyTooDeep, 3, &PieceEvents::bodyHit, false},
                      FlightCase{"StopsAtTheNearestDepth", kLight, 1, empty, kNearest, 2, &PieceEvents::depthLimited, true},
                      FlightCase{"StopsAtTheFarthestDepth", kLight, 1, empty, kFarthest, 2, &PieceEvents::depthLimited, true},
                      FlightCase{"TooYoungToCollide", kSolid, 1, bodyWall, kBodyTooYoung, 2, &PieceEvents::bodyHit, false}),
    [](const ::testing::TestParamInfo<FlightCase>& test) { return std::string(test.param.name); });

// A dead piece attempts birth when h21(i, seed) < min(amount × 0.6 × mSpawn, 0.95). With every
// point of the frame a valid candidate, the first candidate passes, so exactly the attempting
// pieces are born.
struct ThresholdCase {
    const char* name;
    float amount;
    float spawn;
    float threshold;
};
std::ostream& operator<<(std::ostream& os, const ThresholdCase& c) { return os << c.name; }

class SpawnThreshold : public SimulationGLTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(SpawnThreshold, DecidesWhichDeadPiecesAreBorn) {
    const ThresholdCase& c = GetParam();
    const SimulationScene scene = everywhereScene();
    int bornTotal = 0, deadTotal = 0, aboveClampTotal = 0;
    for (unsigned frame = 1; frame <= 6; ++frame) {
        SimulationInputs in = scene.inputs(materialRows()[kFragment], seedOfFrame(frame));
        in.amount = c.amount;
        in.material.mSpawn = c.spawn;
        DebrisState got;
        std::string error;
        ASSERT_TRUE(gpuSimulationStep(pass_, DebrisState{}, in, &got, &error)) << error;
        for (int i = 0; i < kPieceCount; ++i) {
            const float attempt = h21(static_cast<float>(i), in.seed);
            // Cases where rounding could tip the comparison are left out.
            if (std::abs(attempt - c.threshold) < 1e-5f) continue;
            const bool born = got.get(kS2, i)[2] == 1.0f && got.get(kS1, i)[0] == 1.0f;
            EXPECT_EQ(born, attempt < c.threshold) << "frame " << frame << " piece " << i << " h21 " << attempt;
            bornTotal += born;
            deadTotal += !born;
            aboveClampTotal += attempt >= 0.95f;
        }
    }
    EXPECT_GT(bornTotal, 0);
    EXPECT_GT(deadTotal, 0);
    if (c.amount * 0.6f * c.spawn > 0.95f) {
        EXPECT_GT(aboveClampTotal, 0) << "no piece tested the cap";
    }
}

INSTANTIATE_TEST_SUITE_P(Amounts, SpawnThreshold,
                         ::testing::Values(ThresholdCase{"DefaultDebris", 0.35f, 1.0f, 0.21f},
                                           ThresholdCase{"CappedAtFullDebris", 1.0f, 3.0f, 0.95f},
                                           ThresholdCase{"HalfDebrisLight", 0.5f, 1.6f, 0.48f},
                                           ThresholdCase{"CappedJustOver", 0.9f, 2.0f, 0.95f}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace debris_test
