/*
 * Renders one set of debris inputs in three ways, through the tiled GPU composite, through a
 * single-loop shader and through the CPU reference, into images that can be compared channel by
 * channel. The tiled route is a chain: the piece pass reads the four state textures, the bin pass
 * reads its output, the empty-tiles pass fills the frame, and the program of the piece's shape
 * draws over that. Results travel between passes as read-back pixels, so each pass must succeed
 * before the next one starts. The programs have to be created before anything is run.
 */
#include "RenderHarness.h"

#include "AtlasReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace debris_test {
namespace {

PassTextureInput textureOf(const char* sampler, const TexelImage& image, GLenum format) {
    return PassTextureInput{sampler, image.width, image.height, format, image.rgba};
}

// The host's input of the final mix done by the composite; one transparent texel, never read,
// when the composite does none.
PassTextureInput hostInputOf(const RenderInputs& in) {
    // Static, so the placeholder is built once and the reference to it stays valid for the whole
    // run of the program.
    static const TexelImage kNoInput(1, 1);
    return textureOf("hostInput", in.hostInput ? *in.hostInput : kNoInput, GL_RGBA8);
}

}  // namespace

bool TiledComposite::create(std::string* error) {
    // The chain stops at the first failure, so the error describes that step and the later
    // programs are not attempted. Both the empty-tiles and the composite source get the same
    // input-mix text merged in.
    std::string emptyTilesText, compositeText, inputMixText;
    if (!pieces_.create("debris/pieces.frag.glsl", error) || !bins_.create("debris/bins.frag.glsl", error) ||
        !shader_probe::readSourceText("debris/empty_tiles.frag.glsl", &emptyTilesText, error) ||
        !shader_probe::readSourceText("debris/render.frag.glsl", &compositeText, error) ||
        !shader_probe::readSourceText("debris/input_mix.glsl", &inputMixText, error) ||
        !emptyTiles_.createFromText(fx::debrisCompositeText(emptyTilesText, inputMixText), error))
        return false;
    // One source text yields a separate program per shape kind, stored at the index of that kind;
    // run() relies on this when it picks composite_[m.mShape].
    for (int shape = 0; shape < fx::kDebrisShapeKinds; ++shape)
        if (!composite_[shape].createFromText(
                fx::debrisShapeProgramText(fx::debrisCompositeText(compositeText, inputMixText), shape), error,
                "debris/tiles.vert.glsl"))
            return false;
    return true;
}

bool TiledComposite::created() const {
    if (!pieces_.created() || !bins_.created() || !emptyTiles_.created()) return false;
    for (const ShaderPass& pass : composite_)
        if (!pass.created()) return false;
    return true;
}

void TiledComposite::release() {
    pieces_.release();
    bins_.release();
    emptyTiles_.release();
    for (ShaderPass& pass : composite_) pass.release();
}

bool TiledComposite::run(const RenderInputs& in, int width, int height, PassImage* out, std::string* error,
                         CompositeStages* stages) {
    const MaterialRow& m = in.material;
    // The later passes read from the stage images, so they are needed even when the caller passes
    // no stages; the local set then holds them until run() returns.
    CompositeStages local;
    CompositeStages& made = stages ? *stages : local;

    PassInputs pieces;
    pieces.floats = {{"lastDt", in.lastDt}, {"aspect", in.aspect},   {"mLife", m.mLife}, {"mStretch", m.mStretch},
                     {"mExpand", m.mExpand}, {"mFlutA", m.mFlutA}, {"mFlutW", m.mFlutW},
                     {"mQuant", m.mQuant},   {"mShape", static_cast<float>(m.mShape)}};
    // Units as the plugin binds them: s0Tex..s3Tex 0..3.
    pieces.textures = {textureOf("s0Tex", in.state->kinds[kS0], GL_RGBA32F),
                       textureOf("s1Tex", in.state->kinds[kS1], GL_RGBA32F),
                       textureOf("s2Tex", in.state->kinds[kS2], GL_RGBA32F),
                       textureOf("s3Tex", in.state->kinds[kS3], GL_RGBA32F)};
    if (!pieces_.run(kPieceCount, kPieceRows, GL_RGBA32F, pieces, &made.pieces, error)) return false;
    // One column per piece and one row per group of four values. The same description feeds both
    // the bin pass and the final composite, so the two work from identical piece values.
    const PassTextureInput pieceTex{"pieceTex", kPieceCount, kPieceRows, GL_RGBA32F, made.pieces.rgba, {}};

    PassInputs bins;
    bins.floats = {{"aspect", in.aspect}};
    bins.vec2s = {{"viewSize", {static_cast<float>(width), static_cast<float>(height)}}};
    bins.textures = {pieceTex};
    // Rounded up so that a partial tile at the right or top edge still gets a bin. A 100 x 40
    // viewport gives (100 + 15) / 16 = 7 by (40 + 15) / 16 = 3 tiles, and so a 7 x 4 bin target.
    const int tilesX = (width + kTileSize - 1) / kTileSize, tilesY = (height + kTileSize - 1) / kTileSize;
    // The tile rows and, on top, the row of shadow casters.
    if (!bins_.run(tilesX, tilesY + 1, GL_RGBA32UI, bins, &made.bins, error)) return false;

    // Divides by the tile size in floating point instead of using the rounded counts, because
    // tiles are measured in pixels. At width 100, u = 1 maps to 6.25, inside the partial seventh
    // tile; using 7 would shift the tile borders.
    const std::array<float, 2> tilesPerUv{static_cast<float>(width) / kTileSize, static_cast<float>(height) / kTileSize};
    // An integer texture, so the data goes in the last field as words and the float field stays
    // empty.
    const PassTextureInput binTex{"binTex", tilesX, tilesY + 1, GL_RGBA32UI, {}, made.bins.words};
    PassInputs empty;
    empty.textures = {textureOf("fxTex", *in.canvas, GL_RGBA8), hostInputOf(in)};
    empty.floats = {{"inputShare", in.inputShare}};
    empty.vec2s = {{"maxUV", {1.0f, 1.0f}}};
    if (!emptyTiles_.run(width, height, GL_RGBA32F, empty, &made.emptyTiles, error)) return false;

    PassInputs composite;
    // One quad per screen tile, 21 for the 7 x 3 example; the extra shadow row is data to read and
    // gets no quad. The target starts from the empty-tiles result, which the quads then draw over.
    composite.instances = tilesX * tilesY;
    composite.targetBefore = made.emptyTiles.rgba;
    // The kind is used as an array index just below, so a value outside the compiled range has to
    // end the run here with a message.
    if (m.mShape < 0 || m.mShape >= fx::kDebrisShapeKinds) {
        if (error) *error = "no composite for shape kind " + std::to_string(m.mShape);
        return false;
    }
    ShaderPass& shapeComposite = composite_[m.mShape];
    composite.floats = {{"aspect", in.aspect}, {"effectMix", in.effectMix}, {"inputShare", in.inputShare}};
    // Each shape kind's program reads only the material values its shape uses; the plugin sets
    // them all, and a value the program dropped has no location.
    const std::pair<const char*, float> materialValues[] = {
        {"ptime", in.ptime},         {"mLife", m.mLife},       {"mStretch", m.mStretch}, {"mExpand", m.mExpand},
        {"mTwinkle", m.mTwinkle},    {"mAdditive", m.mAdditive}, {"mQuant", m.mQuant}};
    for (const auto& [name, value] : materialValues)
        if (shapeComposite.hasUniform(name)) composite.floats[name] = value;
    composite.vec2s = {{"tilesPerUv", tilesPerUv}, {"maxUV", {1.0f, 1.0f}}};
    // Units as the plugin binds them: fxTex 0, atlasTex 1, pieceTex 2, binTex 3, hostInput 4.
    composite.textures = {textureOf("fxTex", *in.canvas, GL_RGBA8), textureOf("atlasTex", *in.atlas, GL_RGBA8),
                          pieceTex, binTex, hostInputOf(in)};
    return shapeComposite.run(width, height, GL_RGBA32F, composite, out, error);
}

bool gpuRender(TiledComposite& composite, const RenderInputs& in, int width, int height, PassImage* out,
               std::string* error) {
    // Passes no stages, so the intermediate images are dropped once the final one has been made.
    return composite.run(in, width, height, out, error);
}

bool gpuSingleLoopRender(ShaderPass& pass, const RenderInputs& in, int width, int height, PassImage* out,
                         std::string* error) {
    const MaterialRow& m = in.material;
    PassInputs inputs;
    inputs.floats = {{"lastDt", in.lastDt},   {"aspect", in.aspect},     {"ptime", in.ptime},
                     {"mLife", m.mLife},       {"mStretch", m.mStretch}, {"mExpand", m.mExpand},
                     {"mTwinkle", m.mTwinkle}, {"mAdditive", m.mAdditive}, {"mQuant", m.mQuant},
                     {"mFlutA", m.mFlutA},     {"mFlutW", m.mFlutW}};
    // This one program handles all the shapes, so the kind is sent as an integer uniform, where
    // the tiled route selects a program by it.
    inputs.ints = {{"mShape", m.mShape}};
    // Units as the plugin binds them: fxTex 0, atlasTex 1, s0Tex..s3Tex 2..5.
    inputs.textures = {textureOf("fxTex", *in.canvas, GL_RGBA8), textureOf("atlasTex", *in.atlas, GL_RGBA8),
                       textureOf("s0Tex", in.state->kinds[kS0], GL_RGBA32F),
                       textureOf("s1Tex", in.state->kinds[kS1], GL_RGBA32F),
                       textureOf("s2Tex", in.state->kinds[kS2], GL_RGBA32F),
                       textureOf("s3Tex", in.state->kinds[kS3], GL_RGBA32F)};
    return pass.run(width, height, GL_RGBA32F, inputs, out, error);
}

PassImage referenceRender(const RenderInputs& inputs, int width, int height) {
    PassImage image;
    image.width = width;
    image.height = height;
    // The cast widens the product before the height is multiplied in, so that a large image does
    // not overflow int.
    image.rgba.resize(4 * static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The half-pixel offset samples the centre: in an image 4 wide, x = 0 gives u = 0.125.
            // Pixels are stored row by row from y = 0, so pixel (1, 2) of that image starts at
            // float 4 * (2 * 4 + 1) = 36.
            const Rgba c = renderPixel(inputs, (x + 0.5) / width, (y + 0.5) / height);
            std::copy(c.begin(), c.end(), image.rgba.begin() + 4 * (static_cast<size_t>(y) * width + x));
        }
    return image;
}

::testing::AssertionResult imagesMatch(const PassImage& gpu, const PassImage& want, double tolerance) {
    if (gpu.width != want.width || gpu.height != want.height) return ::testing::AssertionFailure() << "sizes differ";
    std::ostringstream failures;
    failures.precision(6);
    int count = 0;
    double worst = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const float* g = gpu.at(x, y);
            const float* w = want.at(x, y);
            double error = 0;
            // A pixel's error is its largest channel difference, so one channel out of tolerance
            // is enough to count the pixel once.
            for (int c = 0; c < 4; ++c) error = std::max(error, std::abs(static_cast<double>(g[c]) - w[c]));
            if (!(error <= tolerance)) {
                worst = std::max(worst, error);
                // Only the first eight failing pixels in row order are printed, to keep the
                // message short; the count and the worst error still cover all of them.
                if (++count <= 8)
                    failures << "\n  (" << x << ", " << y << "): gpu (" << g[0] << ", " << g[1] << ", " << g[2] << ", "
                             << g[3] << "), reference (" << w[0] << ", " << w[1] << ", " << w[2] << ", " << w[3] << ")";
            }
        }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixels differ by more than " << tolerance << " (worst " << worst
                                         << "):" << failures.str();
}

bool gpuAtlas(ShaderPass& pass, const TexelImage& canvas, const TexelImage& previousAtlas, const DebrisState& written,
              float aspect, PassImage* out, std::string* error) {
    // The state passed in is used for s0Tex and s2Tex only; the other two kinds are not bound for
    // this pass.
    PassInputs inputs;
    inputs.floats = {{"aspect", aspect}};
    // Units as the plugin binds them: fxTex 0, prevAtlas 1, s0Tex 2, s2Tex 3.
    inputs.textures = {textureOf("fxTex", canvas, GL_RGBA8), textureOf("prevAtlas", previousAtlas, GL_RGBA8),
                       textureOf("s0Tex", written.kinds[kS0], GL_RGBA32F),
                       textureOf("s2Tex", written.kinds[kS2], GL_RGBA32F)};
    return pass.run(kAtlasWidth, kAtlasHeight, GL_RGBA8, inputs, out, error);
}

}  // namespace debris_test
