// The plugin's composite (per-piece pass, binning over 16 × 16-pixel tiles, a composite that
// visits only its tile's pieces) against today's single-loop composite kept in the tests as the
// oracle: the same inputs must give the same picture. Also the tiles' piece sets themselves:
// every piece that marks a pixel is in that pixel's tile, and far pieces are not.
#include "RenderHarness.h"
#include "RenderScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace debris_test {
namespace {

// Many pieces, all alive, spread over the whole frame (corners and just beyond the edges
// included), in front of and behind the subject, of every size the materials use and larger.
std::vector<RenderPiece> manyPieces() {
    std::vector<RenderPiece> pieces;
    uint32_t seed = 12345u;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kPieceCount; ++i) {
        RenderPiece p;
        p.index = i;
        p.x = next(-0.05f, 1.05f);
        p.y = next(-0.05f, 1.05f);
        p.vx = next(-0.8f, 0.8f);
        p.vy = next(-0.8f, 0.8f);
        p.life = next(0.05f, 1.0f);
        p.ang = next(0.0f, 6.2f);
        p.size = next(0.004f, 0.09f);
        p.sd = next(0.0f, 97.0f);
        p.z = next(-1.0f, 1.5f);
        p.tilt = next(-3.0f, 3.0f);
        pieces.push_back(p);
    }
    return pieces;
}

// Pieces centred on the corners, on the edges and just outside the frame.
std::vector<RenderPiece> edgePieces() {
    const float places[][2] = {{0.0f, 0.0f},  {1.0f, 0.0f},   {0.0f, 1.0f},   {1.0f, 1.0f},  {0.5f, 0.0f},
                               {0.5f, 1.0f},  {0.0f, 0.5f},   {1.0f, 0.5f},   {-0.04f, 0.3f}, {1.03f, 0.7f},
                               {0.7f, -0.03f}, {0.2f, 1.04f}};
    std::vector<RenderPiece> pieces;
    int index = 5;
    for (const auto& at : places) {
        const float z = index % 2 ? -0.4f : 0.3f;
        pieces.push_back({index, at[0], at[1], 0.1f, -0.2f, 0.8f, 0.7f, 0.07f, 17.0f + index, z, 0.4f});
        index += 7;
    }
    return pieces;
}

// Low pieces over the floor, where contact shadows fall; one dead and one barely alive (alive,
// but too faint a life to cast a shadow).
std::vector<RenderPiece> floorPieces() {
    std::vector<RenderPiece> pieces;
    for (int k = 0; k < 16; ++k) {
        const float x = 0.03f + 0.062f * k;
        const float y = 0.02f + 0.012f * (k % 8);
        pieces.push_back({k * 6, x, y, 0.05f * (k % 3), -0.1f, 0.3f + 0.04f * k, 0.3f * k, 0.02f + 0.003f * k,
                          3.0f * k, k % 2 ? -0.2f : 0.4f, 0.2f});
    }
    pieces[3].life = 0.0f;
    pieces[9].life = 0.0005f;
    return pieces;
}

// Pieces small and high enough that only the shadow rule brings them to the bottom tiles.
std::vector<RenderPiece> shadowPieces() {
    return {{40, 0.68f, 0.2f, 0.0f, 0.0f, 0.9f, 0.2f, 0.025f, 5.0f, 0.3f, 0.1f},
            {62, 0.88f, 0.19f, 0.0f, 0.0f, 0.8f, 1.0f, 0.02f, 8.0f, 0.5f, 0.2f}};
}

enum class Scene { Many, Edges, Floor, Shadows };

std::vector<RenderPiece> piecesOf(Scene scene) {
    switch (scene) {
        case Scene::Many: return manyPieces();
        case Scene::Edges: return edgePieces();
        case Scene::Floor: return floorPieces();
        case Scene::Shadows: return shadowPieces();
    }
    return {};
}

struct Layout {
    const char* name;
    Scene scene;
    int width, height;  // the output; 16 × 16 tiles, the last row and column partly outside
    bool halfCanvas;     // render scale 50 %: the canvas is magnified over the output
    float lastDt = 1.0f / 60.0f;  // a longer frame blurs fast pieces further along their motion
};

// Output sizes that are and are not whole numbers of tiles.
const Layout kLayouts[] = {
    {"ManyPieces", Scene::Many, 203, 117, false},
    {"ManyPiecesHalfCanvas", Scene::Many, 203, 117, true},
    {"ManyPiecesWholeTiles", Scene::Many, 128, 64, false},
    {"ManyPiecesLongFrame", Scene::Many, 203, 117, false, 0.1f},
    {"EdgesAndCorners", Scene::Edges, 150, 85, false},
    {"NearTheFloor", Scene::Floor, 176, 99, false},
    {"ShadowsFromAbove", Scene::Shadows, 160, 250, false},
};

const char* const kMaterialNames[] = {"Fragment", "Solid", "LeafPaper", "Water",    "Viscous",
                                      "GasFire",  "Light", "Sparks",    "SandDust", "Digital"};

// Both programs write floats; compared as the 8-bit output a host would get, one step apart at
// most (the tiled program reads the per-piece values from a float target, which can round the
// last bit of a product differently).
constexpr int kMaxStep = 1;

int to8(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

::testing::AssertionResult sameAt8Bits(const PassImage& tiled, const PassImage& oracle) {
    if (tiled.width != oracle.width || tiled.height != oracle.height) return ::testing::AssertionFailure() << "sizes differ";
    int count = 0, worst = 0;
    std::string where;
    for (int y = 0; y < oracle.height; ++y)
        for (int x = 0; x < oracle.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(to8(tiled.at(x, y)[c]) - to8(oracle.at(x, y)[c]));
                if (d <= kMaxStep) continue;
                worst = std::max(worst, d);
                if (++count <= 8)
                    where += "\n  (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c) +
                             ": tiled " + std::to_string(tiled.at(x, y)[c]) + ", oracle " +
                             std::to_string(oracle.at(x, y)[c]);
            }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " channels differ by more than " << kMaxStep
                                         << " step(s) of 1/255 (worst " << worst << "):" << where;
}

class TiledCompositeGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!passContextReady(&error_)) return;
        if (!tiled_.create(&error_)) return;
        oracle_.create(kSingleLoopComposite, &error_);
    }
    static void TearDownTestSuite() {
        if (passContextReady(nullptr)) {
            tiled_.release();
            oracle_.release();
        }
    }
    void SetUp() override {
        ASSERT_TRUE(tiled_.created() && oracle_.created()) << error_;
        atlas_ = gradientAtlas();
    }

    static TiledComposite tiled_;
    static ShaderPass oracle_;
    static std::string error_;
    TexelImage atlas_;
};
TiledComposite TiledCompositeGLTest::tiled_;
ShaderPass TiledCompositeGLTest::oracle_;
std::string TiledCompositeGLTest::error_;

class SamePicture : public TiledCompositeGLTest,
                    public ::testing::WithParamInterface<std::tuple<MaterialIndex, Layout>> {};

TEST_P(SamePicture, AsTheSingleLoopComposite) {
    const MaterialIndex material = std::get<0>(GetParam());
    const Layout& layout = std::get<1>(GetParam());
    const TexelImage canvas = layout.halfCanvas ? subjectCanvas(layout.width / 2, layout.height / 2)
                                                : subjectCanvas(layout.width, layout.height);
    const DebrisState state = stateOf(piecesOf(layout.scene));
    RenderInputs in;
    in.canvas = &canvas;
    in.atlas = &atlas_;
    in.state = &state;
    in.aspect = static_cast<float>(canvas.width) / static_cast<float>(canvas.height);
    in.ptime = 1.23f;  // × 15 clear of a whole number: the Digital flicker is decided the same way
    in.lastDt = layout.lastDt;
    in.material = materialRows()[material];

    PassImage tiled, oracle;
    std::string error;
    ASSERT_TRUE(tiled_.run(in, layout.width, layout.height, &tiled, &error)) << error;
    ASSERT_TRUE(gpuSingleLoopRender(oracle_, in, layout.width, layout.height, &oracle, &error)) << error;
    EXPECT_TRUE(sameAt8Bits(tiled, oracle));

    // The pieces must show for the comparison to mean anything.
    int pieced = 0;
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
            const Rgba f = canvas.sampleLinear((x + 0.5) / layout.width, (y + 0.5) / layout.height);
            pieced += std::abs(oracle.at(x, y)[3] - f[3]) > 0.02f;
        }
    EXPECT_GT(pieced, 50);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMaterial, SamePicture,
    ::testing::Combine(::testing::Values(kFragment, kSolid, kLeafPaper, kWater, kViscous, kGasFire, kLight, kSparks,
                                         kSandDust, kDigital),
                       ::testing::ValuesIn(kLayouts)),
    [](const ::testing::TestParamInfo<std::tuple<MaterialIndex, Layout>>& test) {
        return std::string(kMaterialNames[std::get<0>(test.param)]) + "_" + std::get<1>(test.param).name;
    });

// The piece sets of the tiles, checked against the CPU model of the composite and the per-piece
// values the binning pass read: conservative (every pixel a living piece marks, in the model,
// lies in a tile holding the piece, and the casters' row above the tiles holds every living
// piece low enough for a shadow) and useful (no dead piece anywhere, no piece in a tile well
// outside its reach, no other caster, and far fewer visits than the reach circles alone give
// where the shapes are much smaller than their reach).
struct BinCase {
    const char* name;
    MaterialIndex material;  // stretch, expansion and flutter widen the reach
    Scene scene;
    int width, height;
    float lastDt;  // longer frames blur fast pieces further
};
std::ostream& operator<<(std::ostream& os, const BinCase& c) { return os << c.name; }

class TileSets : public TiledCompositeGLTest, public ::testing::WithParamInterface<BinCase> {};

TEST_P(TileSets, HoldEveryPieceThatMarksTheirPixelsAndNoFarOne) {
    const BinCase& c = GetParam();
    const TexelImage canvas = subjectCanvas(c.width, c.height);
    std::vector<RenderPiece> pieces = piecesOf(c.scene);
    if (c.scene == Scene::Many)
        for (int k = 0; k < 30; ++k) pieces[k * 3].life = 0.0f;  // dead pieces among the living
    const DebrisState state = stateOf(pieces);
    RenderInputs in;
    in.canvas = &canvas;
    in.atlas = &atlas_;
    in.state = &state;
    in.aspect = static_cast<float>(c.width) / static_cast<float>(c.height);
    in.lastDt = c.lastDt;
    in.material = materialRows()[c.material];
    PassImage image;
    CompositeStages stages;
    std::string error;
    ASSERT_TRUE(tiled_.run(in, c.width, c.height, &image, &error, &stages)) << error;
    const int tilesX = (c.width + kTileSize - 1) / kTileSize, tilesY = (c.height + kTileSize - 1) / kTileSize;
    ASSERT_EQ(stages.bins.width, tilesX);
    ASSERT_EQ(stages.bins.height, tilesY + 1);  // the row of shadow casters on top

    auto holds = [&](int tx, int ty, int i) { return (stages.bins.wordsAt(tx, ty)[i / 32] >> (i % 32)) & 1u; };
    // Each marked pixel lies in the piece's mark circle (the per-piece pass's row 4), itself
    // finer than a tile, and in a tile holding the piece.
    int missing = 0, outsideMarkCircle = 0, marked = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const double u = (x + 0.5) / c.width, v = (y + 0.5) / c.height;
            const std::bitset<kPieceCount> marking = piecesMarking(in, u, v);
            marked += static_cast<int>(marking.count());
            for (int i = 0; i < kPieceCount; ++i) {
                if (!marking[i]) continue;
                const float* mark = stages.pieces.at(i, 4);
                if (std::hypot(u * in.aspect - mark[0], v - mark[1]) > mark[2] && ++outsideMarkCircle <= 5)
                    ADD_FAILURE() << "piece " << i << " marks pixel (" << x << ", " << y
                                  << ") outside its mark circle of radius " << mark[2];
                if (!holds(x / kTileSize, y / kTileSize, i) && ++missing <= 5)
                    ADD_FAILURE() << "piece " << i << " marks pixel (" << x << ", " << y << ") but its tile ("
                                  << x / kTileSize << ", " << y / kTileSize << ") does not hold it";
            }
        }
    EXPECT_EQ(outsideMarkCircle, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_GT(marked, 0) << "no piece marks any pixel: the case shows nothing";

    int far = 0, dead = 0, held = 0, reachable = 0, casters = 0, wrongCasters = 0;
    for (int i = 0; i < kPieceCount; ++i) {
        const float* centre = stages.pieces.at(i, 0);  // centre, reach, height above the floor
        const bool alive = stages.pieces.at(i, 2)[0] > 0.0f;
        const double ext = centre[2];
        // The casters' row: every living piece low enough for a contact shadow, and no other.
        const bool casts = alive && centre[3] < 0.2f;
        casters += casts;
        for (int tx = 0; tx < tilesX; ++tx)
            if (static_cast<bool>(holds(tx, tilesY, i)) != casts && ++wrongCasters <= 5)
                ADD_FAILURE() << "piece " << i << " wrongly " << (casts ? "missing from" : "in")
                              << " the casters' row at column " << tx;
        for (int ty = 0; ty < tilesY; ++ty)
            for (int tx = 0; tx < tilesX; ++tx) {
                const bool inSet = holds(tx, ty, i);
                held += inSet;
                if (!alive) {
                    dead += inSet;
                    continue;
                }
                // Nearest pixel centre of the tile to the piece.
                double nearest = 1e30;
                for (int y = ty * kTileSize; y < std::min((ty + 1) * kTileSize, c.height); ++y)
                    for (int x = tx * kTileSize; x < std::min((tx + 1) * kTileSize, c.width); ++x) {
                        const double px = (x + 0.5) / c.width * in.aspect, py = (y + 0.5) / c.height;
                        nearest = std::min(nearest, std::hypot(px - centre[0], py - centre[1]));
                    }
                reachable += nearest <= ext;
                // A tile pixel pitch beyond the reach: no pixel of the tile can be reached.
                const double pitch = 1.5 / c.height;
                if (nearest > ext + pitch && inSet) ++far;
            }
    }
    EXPECT_EQ(dead, 0) << "dead pieces in tile sets";
    EXPECT_EQ(far, 0) << "tile sets hold pieces far outside their reach (shadow casters included)";
    EXPECT_GT(held, 0);
    EXPECT_EQ(wrongCasters, 0);
    if (c.scene == Scene::Floor || c.scene == Scene::Shadows) {
        EXPECT_GT(casters, 0) << "no piece low enough to cast";
    }
    // Fluttering leaves reach far beyond their outline; the sets follow the outline.
    if (c.material == kLeafPaper) {
        EXPECT_LT(held, reachable / 2) << "tile sets follow the reach circles, not where the pieces draw";
    }
}

INSTANTIATE_TEST_SUITE_P(Reach, TileSets,
                         ::testing::Values(BinCase{"LeafPaperFlutter", kLeafPaper, Scene::Many, 203, 117, 1.0f / 60},
                                           BinCase{"LeafPaperLongFrame", kLeafPaper, Scene::Many, 203, 117, 0.1f},
                                           BinCase{"SparksStretch", kSparks, Scene::Many, 203, 117, 1.0f / 30},
                                           BinCase{"GasFireExpansion", kGasFire, Scene::Many, 160, 90, 1.0f / 60},
                                           BinCase{"LightHalo", kLight, Scene::Many, 160, 90, 1.0f / 60},
                                           BinCase{"WaterDrops", kWater, Scene::Many, 160, 90, 0.1f},
                                           BinCase{"DigitalSnapped", kDigital, Scene::Many, 150, 85, 1.0f / 60},
                                           BinCase{"SolidEdges", kSolid, Scene::Edges, 150, 85, 1.0f / 60},
                                           BinCase{"SandDustFloor", kSandDust, Scene::Floor, 176, 99, 1.0f / 60},
                                           BinCase{"SolidShadowsFromAbove", kSolid, Scene::Shadows, 160, 250,
                                                   1.0f / 60}),
                         [](const ::testing::TestParamInfo<BinCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace debris_test
