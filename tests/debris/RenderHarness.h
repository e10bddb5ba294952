// Runs the composite over a small viewport the way the plugin does (per-piece pass, binning
// pass, tiled composite) and compares it with the reference pixel by pixel; also runs today's
// single-loop composite kept in the tests, and the atlas shader.
#pragma once

#include "tests/shaders/PassRunner.h"
#include "RenderReference.h"
#include "debris/DebrisMaterial.h"

#include <gtest/gtest.h>

namespace debris_test {

// The debris passes run through the shared pass runner.
using shader_probe::passContextReady;
using shader_probe::PassImage;
using shader_probe::PassInputs;
using shader_probe::PassTextureInput;
using shader_probe::ShaderPass;

// The pixel size of the composite's screen tiles, as the plugin uses them.
constexpr int kTileSize = 16;
// Texel rows of the per-piece values.
constexpr int kPieceRows = 5;

// The intermediate targets of one composite: per-piece values (96 × 5 floats), per-tile
// piece sets (unsigned integers, one texel per tile) and the output after the empty tiles alone.
struct CompositeStages {
    PassImage pieces;
    PassImage bins;
    PassImage emptyTiles;
};

// The programs of the plugin's composite, from the source tree: the composite itself compiled
// for each shape kind with the plugin's own text (fx::debrisCompositeText, fx::debrisShapeProgramText),
// as it draws them.
class TiledComposite {
public:
    bool create(std::string* error);
    void release();
    bool created() const;

    // Per-piece pass, binning pass, then the composite into a float target of width × height
    // (the canvas may be smaller: it is then magnified, as with a render scale below 1): the empty
    // tiles' program in one quad, then the full composite over the same target, one quad per tile.
    // Each pass's output is read back and handed to the next; `stages` receives them if given.
    bool run(const RenderInputs& inputs, int width, int height, PassImage* out, std::string* error,
             CompositeStages* stages = nullptr);

private:
    ShaderPass pieces_, bins_, emptyTiles_;
    ShaderPass composite_[fx::kDebrisShapeKinds];
};

bool gpuRender(TiledComposite& composite, const RenderInputs& inputs, int width, int height, PassImage* out,
               std::string* error);

// Today's single-loop composite, kept in the tests as the oracle of the tiled one: the same
// inputs, the same viewport.
constexpr const char* kSingleLoopComposite = "tests/debris/oracle/single_loop_render.frag.glsl";
bool gpuSingleLoopRender(ShaderPass& pass, const RenderInputs& inputs, int width, int height, PassImage* out,
                         std::string* error);

// The reference over the same viewport, pixel centres as the quad interpolates them.
PassImage referenceRender(const RenderInputs& inputs, int width, int height);

// Every channel of every pixel within `tolerance`; the message names the worst pixels.
::testing::AssertionResult imagesMatch(const PassImage& gpu, const PassImage& want, double tolerance);

// The atlas pass into an RGBA8 target of the atlas size.
bool gpuAtlas(ShaderPass& pass, const TexelImage& canvas, const TexelImage& previousAtlas, const DebrisState& written,
              float aspect, PassImage* out, std::string* error);

}  // namespace debris_test
