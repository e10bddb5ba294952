// The sizes the matte compiler writes into each pass's program: TFLite's SAME padding (the odd
// pixel after the picture; for a transposed convolution, cut from the output), VALID as none,
// slices of four channels, and only the constants a pass's kind reads.
#include "PassGeometry.h"

#include <gtest/gtest.h>

#include <string>

namespace qp::matte_compiler {
namespace {

// One layer from `in` to `out` and the pass that runs it.
struct OneLayer {
    LoweredNetwork network;
    LoweredPass pass;
};

OneLayer oneLayer(PassKind kind, Op op, Shape in, Shape out, int kernel, int stride, Padding padding)
{
    OneLayer o;
    o.network.tensors = {in, out};
    LoweredLayer l;
    l.op = op;
    l.input = 0;
    l.output = 1;
    l.kernelHeight = l.kernelWidth = kernel;
    l.strideY = l.strideX = stride;
    l.padding = padding;
    o.network.layers = {l};
    o.pass.kind = kind;
    o.pass.layers = {0};
    o.pass.input = 0;
    o.pass.main = 0;
    o.pass.output = 1;
    return o;
}

TEST(MattePassGeometry, PadsAsTFLiteDoes)
{
    struct Case {
        const char* name;
        PassKind kind;
        Op op;
        Shape in, out;
        int kernel, stride;
        Padding padding;
        int padX, padY;
    };
    const Case cases[] = {
        // (127·2 + 3 − 256) = 1 pixel of padding: it goes after, none before.
        {"3x3 stride 2, odd total", PassKind::Convolution, Op::Conv2D, {144, 256, 3}, {72, 128, 16}, 3, 2,
         Padding::Same, 0, 0},
        {"3x3 stride 1", PassKind::Depthwise, Op::DepthwiseConv2D, {9, 16, 96}, {9, 16, 96}, 3, 1, Padding::Same, 1,
         1},
        // Width (15·2 + 5 − 32) = 3: one before; height (4·2 + 5 − 9) = 4: two before.
        {"5x5 stride 2", PassKind::Depthwise, Op::DepthwiseConv2D, {9, 32, 96}, {5, 16, 96}, 5, 2, Padding::Same, 1,
         2},
        {"valid", PassKind::Convolution, Op::Conv2D, {9, 16, 8}, {7, 14, 8}, 3, 1, Padding::Valid, 0, 0},
        // Transposed: (63·2 + 4 − 128) = 2 cut from the output, one before.
        {"transposed 4x4 stride 2", PassKind::TransposedConvolution, Op::TransposeConv2DBias, {36, 64, 16},
         {72, 128, 16}, 4, 2, Padding::Same, 1, 1},
        {"transposed 2x2 stride 2", PassKind::TransposedConvolution, Op::TransposeConv2DBias, {36, 64, 16},
         {72, 128, 16}, 2, 2, Padding::Same, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OneLayer o = oneLayer(c.kind, c.op, c.in, c.out, c.kernel, c.stride, c.padding);
        const PassGeometry g = passGeometry(o.network, o.pass);
        EXPECT_EQ(g.padX, c.padX);
        EXPECT_EQ(g.padY, c.padY);
        EXPECT_EQ(g.inWidth, c.in.width);
        EXPECT_EQ(g.inHeight, c.in.height);
        EXPECT_EQ(g.inSlices, (c.in.channels + 3) / 4);
        EXPECT_EQ(g.outWidth, c.out.width);
        EXPECT_EQ(g.outHeight, c.out.height);
        EXPECT_EQ(g.outSlices, (c.out.channels + 3) / 4);
        EXPECT_EQ(g.kernelWidth, c.kernel);
        EXPECT_EQ(g.strideY, c.stride);
    }
}

TEST(MattePassGeometry, WritesTheConstantsEachKindReads)
{
    OneLayer squeeze = oneLayer(PassKind::Squeeze, Op::GlobalMean, {9, 16, 96}, {1, 1, 96}, 1, 1, Padding::Valid);
    // Its first stage: 96 channels to 24, six slices.
    squeeze.network.tensors.push_back({1, 1, 24});
    LoweredLayer first;
    first.op = Op::Conv2D;
    first.input = 1;
    first.output = 2;
    squeeze.network.layers.push_back(first);
    squeeze.pass.pointwise[0] = 1;
    const std::string squeezeDefines = geometryDefines(PassKind::Squeeze, passGeometry(squeeze.network, squeeze.pass));
    EXPECT_NE(squeezeDefines.find("#define FIRST_SLICES 6\\n"), std::string::npos) << squeezeDefines;
    EXPECT_NE(squeezeDefines.find("#define IN_SLICES 24\\n"), std::string::npos) << squeezeDefines;
    EXPECT_EQ(squeezeDefines.find("KERNEL_WIDTH"), std::string::npos) << squeezeDefines;

    OneLayer resize = oneLayer(PassKind::Resize, Op::ResizeBilinear, {9, 16, 8}, {18, 32, 8}, 1, 1, Padding::Valid);
    resize.network.layers[0].halfPixelCenters = true;
    const std::string resizeDefines = geometryDefines(PassKind::Resize, passGeometry(resize.network, resize.pass));
    EXPECT_NE(resizeDefines.find("#define ALIGN_CORNERS 0\\n#define HALF_PIXEL_CENTERS 1\\n"), std::string::npos)
        << resizeDefines;

    // The first convolution says how many channels its input has: the picture's three.
    OneLayer picture = oneLayer(PassKind::Convolution, Op::Conv2D, {144, 256, 3}, {72, 128, 16}, 3, 2, Padding::Same);
    const std::string firstDefines = geometryDefines(PassKind::Convolution, passGeometry(picture.network, picture.pass));
    EXPECT_NE(firstDefines.find("#define IN_CHANNELS 3\\n"), std::string::npos) << firstDefines;

    // A transposed convolution says how many channels its output has: the matte's one.
    OneLayer transposed
        = oneLayer(PassKind::TransposedConvolution, Op::TransposeConv2DBias, {72, 128, 16}, {144, 256, 1}, 2, 2, Padding::Same);
    const std::string transposedDefines
        = geometryDefines(PassKind::TransposedConvolution, passGeometry(transposed.network, transposed.pass));
    EXPECT_NE(transposedDefines.find("#define OUT_SLICES 1\\n#define IN_WIDTH 128"), std::string::npos) << transposedDefines;
    EXPECT_NE(transposedDefines.find("#define OUT_CHANNELS 1\\n"), std::string::npos) << transposedDefines;

    OneLayer elementwise = oneLayer(PassKind::Elementwise, Op::Relu, {9, 16, 8}, {9, 16, 8}, 1, 1, Padding::Valid);
    elementwise.pass.main = -1;
    EXPECT_EQ(geometryDefines(PassKind::Elementwise, passGeometry(elementwise.network, elementwise.pass)),
        "#define OUT_WIDTH 16\\n#define OUT_HEIGHT 9\\n#define OUT_SLICES 2\\n");
}

}  // namespace
}  // namespace qp::matte_compiler
