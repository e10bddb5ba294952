// The matte compiler's lowering of layers into passes, the splitting of large means and the
// pooling of their targets, on small hand-made graphs: a convolution with its activation, a
// residual block and a squeeze-and-excite block, each where fusing goes wrong if a rule is
// missing.
#include "MeanSplitting.h"
#include "PassLowering.h"
#include "ResizeOrdering.h"
#include "TargetAllocation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qp::matte_compiler {
namespace {

// Builds a LoweredNetwork layer by layer; each layer writes a new tensor.
class GraphBuilder {
public:
    explicit GraphBuilder(Shape input) { net_.input = tensor(input); }

    int input() const { return net_.input; }
    int layer(Op op, int input, Shape output, int second = -1, int kernel = 1)
    {
        LoweredLayer l;
        l.op = op;
        l.name = "layer" + std::to_string(net_.layers.size());
        l.input = input;
        l.secondInput = second;
        l.kernelHeight = l.kernelWidth = kernel;
        l.output = tensor(output);
        net_.layers.push_back(l);
        return l.output;
    }
    LoweredNetwork finish(int output)
    {
        net_.output = output;
        return net_;
    }

private:
    int tensor(Shape s)
    {
        net_.tensors.push_back(s);
        return static_cast<int>(net_.tensors.size()) - 1;
    }
    LoweredNetwork net_;
};

std::vector<int> layersOf(const LoweredPass& pass) { return pass.layers; }

TEST(MattePassLowering, FoldsAnActivationIntoTheConvolutionBeforeIt)
{
    GraphBuilder g({8, 8, 3});
    const int conv = g.layer(Op::Conv2D, g.input(), {4, 4, 8}, -1, 3);
    const int swish = g.layer(Op::HardSwish, conv, {4, 4, 8});
    const int conv2 = g.layer(Op::Conv2D, swish, {4, 4, 8});
    // Read twice: the second convolution's result is kept, so its activation runs on its own.
    const int relu = g.layer(Op::Relu, conv2, {4, 4, 8});
    const int sum = g.layer(Op::Add, conv2, {4, 4, 8}, relu);
    const LoweredNetwork net = g.finish(sum);

    const std::vector<LoweredPass> passes = lowerPasses(net);
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(passes[0].kind, PassKind::Input);
    EXPECT_EQ(passes[0].output, g.input());
    EXPECT_EQ(passes[1].kind, PassKind::Convolution);
    EXPECT_EQ(layersOf(passes[1]), (std::vector<int>{0, 1}));
    EXPECT_EQ(passes[1].mainActivation, Activation::HardSwish);
    EXPECT_EQ(passes[1].output, swish);
    EXPECT_EQ(layersOf(passes[2]), (std::vector<int>{2}));
    EXPECT_EQ(passes[2].output, conv2);
    // ReLU then ADD of the kept result: one elementwise pass.
    EXPECT_EQ(passes[3].kind, PassKind::Elementwise);
    EXPECT_EQ(layersOf(passes[3]), (std::vector<int>{3, 4}));
    EXPECT_EQ(passes[3].input, conv2);
    EXPECT_EQ(passes[3].mainActivation, Activation::Relu);
    EXPECT_EQ(passes[3].combine, Combine::Add);
    EXPECT_EQ(passes[3].combineWith, conv2);
    EXPECT_EQ(passes[3].output, sum);
}

TEST(MattePassLowering, FoldsAResidualBlockIntoTwoPasses)
{
    // expand 1 × 1, ReLU, depthwise 3 × 3, ReLU, project 1 × 1, ADD of the block's input.
    GraphBuilder g({6, 6, 8});
    const int expand = g.layer(Op::Conv2D, g.input(), {6, 6, 16});
    const int relu = g.layer(Op::Relu, expand, {6, 6, 16});
    const int depthwise = g.layer(Op::DepthwiseConv2D, relu, {6, 6, 16}, -1, 3);
    const int project = g.layer(Op::Conv2D, g.layer(Op::Relu, depthwise, {6, 6, 16}), {6, 6, 8});
    const int sum = g.layer(Op::Add, project, {6, 6, 8}, g.input());
    const int out = g.layer(Op::Logistic, sum, {6, 6, 8});
    const LoweredNetwork net = g.finish(out);

    const std::vector<LoweredPass> passes = lowerPasses(net);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(layersOf(passes[1]), (std::vector<int>{0, 1}));
    EXPECT_EQ(passes[1].output, relu);
    const LoweredPass& block = passes[2];
    EXPECT_EQ(block.kind, PassKind::Depthwise);
    EXPECT_EQ(layersOf(block), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(block.input, relu);
    EXPECT_EQ(block.mainActivation, Activation::Relu);
    EXPECT_EQ(block.pointwise[0], 4);
    EXPECT_EQ(block.pointwise[1], -1);
    EXPECT_EQ(block.combine, Combine::Add);
    EXPECT_EQ(block.combineWith, g.input());
    EXPECT_EQ(block.combineActivation, Activation::Logistic);
    EXPECT_EQ(block.output, out);

    // The block's input is read by the last pass: it keeps its target until then, so the
    // expansion goes elsewhere; the output has a target of its own at exactly its size.
    const TargetPlan plan = allocateTargets(net, passes, std::vector<bool>(net.tensors.size(), false));
    const int inputTarget = plan.tensorTargets[static_cast<size_t>(g.input())];
    const int expandTarget = plan.tensorTargets[static_cast<size_t>(relu)];
    const int outputTarget = plan.tensorTargets[static_cast<size_t>(out)];
    EXPECT_NE(inputTarget, expandTarget);
    EXPECT_NE(outputTarget, inputTarget);
    EXPECT_NE(outputTarget, expandTarget);
    EXPECT_EQ(plan.tensorTargets[static_cast<size_t>(expand)], -1) << "a value inside a pass needs no target";
    ASSERT_EQ(plan.targets.size(), 3u);
    EXPECT_EQ(plan.targets[static_cast<size_t>(outputTarget)].width, 6 * 2);
    EXPECT_EQ(plan.targets[static_cast<size_t>(outputTarget)].height, 6);
    EXPECT_EQ(plan.targets[static_cast<size_t>(expandTarget)].width, 6 * 4);
}

TEST(MattePassLowering, FoldsASqueezeAndExciteBlockIntoItsMeanAndTheConvolutionAfterIt)
{
    GraphBuilder g({4, 4, 16});
    const int features = g.layer(Op::DepthwiseConv2D, g.input(), {4, 4, 16}, -1, 3);
    const int mean = g.layer(Op::GlobalMean, features, {1, 1, 16});
    const int reduce = g.layer(Op::Relu, g.layer(Op::Conv2D, mean, {1, 1, 4}), {1, 1, 4});
    const int gate = g.layer(Op::Logistic, g.layer(Op::Conv2D, reduce, {1, 1, 16}), {1, 1, 16});
    const int project = g.layer(Op::Conv2D, g.layer(Op::Mul, features, {4, 4, 16}, gate), {4, 4, 8});
    const LoweredNetwork net = g.finish(project);

    const std::vector<LoweredPass> passes = lowerPasses(net);
    ASSERT_EQ(passes.size(), 4u);
    // The depthwise result is read twice (mean and MUL): it stays a pass of its own.
    EXPECT_EQ(layersOf(passes[1]), (std::vector<int>{0}));
    EXPECT_EQ(passes[1].output, features);
    const LoweredPass& squeeze = passes[2];
    EXPECT_EQ(squeeze.kind, PassKind::Squeeze);
    EXPECT_EQ(layersOf(squeeze), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(squeeze.pointwise[0], 2);
    EXPECT_EQ(squeeze.pointwiseActivation[0], Activation::Relu);
    EXPECT_EQ(squeeze.pointwise[1], 4);
    EXPECT_EQ(squeeze.pointwiseActivation[1], Activation::Logistic);
    EXPECT_EQ(squeeze.output, gate);
    // The MUL is read into the convolution after it, the gate broadcast per channel.
    const LoweredPass& excite = passes[3];
    EXPECT_EQ(excite.kind, PassKind::Convolution);
    EXPECT_EQ(layersOf(excite), (std::vector<int>{6, 7}));
    EXPECT_EQ(excite.input, features);
    EXPECT_EQ(excite.inputScale, gate);
    EXPECT_EQ(excite.inputAddend, -1);
    EXPECT_EQ(excite.output, project);

    // The gate is written four slices a fragment: a layered target of its own kind, one column
    // for its four slices; the others stay plain, slices side by side.
    const TargetPlan plan = allocateTargets(net, passes, std::vector<bool>(net.tensors.size(), true));
    const PooledTarget& gateTarget = plan.targets[static_cast<size_t>(plan.tensorTargets[static_cast<size_t>(gate)])];
    EXPECT_EQ(gateTarget.layers, 4);
    EXPECT_EQ(gateTarget.width, 1);
    EXPECT_EQ(gateTarget.height, 1);
    const PooledTarget& featuresTarget
        = plan.targets[static_cast<size_t>(plan.tensorTargets[static_cast<size_t>(features)])];
    EXPECT_EQ(featuresTarget.layers, 1);
    EXPECT_EQ(featuresTarget.width, 4 * 4);
}

TEST(MattePassLowering, SplitsTheMeanOfALargeTensorIntoRowMeansThatReadItAsTheSqueezeDid)
{
    // Two squeeze-and-excite gates: one over 128 × 72 pixels, whose mean reads a residual ADD
    // (an input with an addend), and one over a small tensor, which stays as it was.
    GraphBuilder g({72, 128, 16});
    const int features = g.layer(Op::DepthwiseConv2D, g.input(), {72, 128, 16}, -1, 3);
    const int sum = g.layer(Op::Add, features, {72, 128, 16}, g.input());
    const int mean = g.layer(Op::GlobalMean, sum, {1, 1, 16});
    const int gate = g.layer(Op::Logistic, g.layer(Op::Conv2D, mean, {1, 1, 16}), {1, 1, 16});
    const int small = g.layer(Op::Conv2D, g.layer(Op::Mul, features, {72, 128, 16}, gate), {8, 8, 16}, -1, 1);
    const int smallMean = g.layer(Op::GlobalMean, small, {1, 1, 16});
    LoweredNetwork net = g.finish(g.layer(Op::Mul, small, {8, 8, 16}, smallMean));
    std::vector<LoweredPass> passes = lowerPasses(net);
    const std::vector<LoweredPass> before = passes;
    const size_t tensorsBefore = net.tensors.size();

    const std::vector<int> added = splitLargeMeans(net, passes);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(passes.size(), before.size() + 1);
    const int rows = added[0];
    EXPECT_EQ(rows, static_cast<int>(tensorsBefore));
    EXPECT_EQ(net.tensors[static_cast<size_t>(rows)].height, 72);
    EXPECT_EQ(net.tensors[static_cast<size_t>(rows)].width, 1);
    EXPECT_EQ(net.tensors[static_cast<size_t>(rows)].channels, 16);

    size_t squeezeAt = 0;
    while (squeezeAt < before.size() && before[squeezeAt].kind != PassKind::Squeeze)
        ++squeezeAt;
    ASSERT_LT(squeezeAt, before.size());
    const LoweredPass& original = before[squeezeAt];
    ASSERT_GE(original.inputAddend, 0) << "the residual ADD should be read into the squeeze";
    // The row means read the input exactly as the squeeze did, and the squeeze reads them.
    const LoweredPass& rowMeans = passes[squeezeAt];
    EXPECT_EQ(rowMeans.kind, PassKind::RowMeans);
    EXPECT_TRUE(rowMeans.layers.empty());
    EXPECT_EQ(rowMeans.input, original.input);
    EXPECT_EQ(rowMeans.inputScale, original.inputScale);
    EXPECT_EQ(rowMeans.inputAddend, original.inputAddend);
    EXPECT_EQ(rowMeans.output, rows);
    const LoweredPass& squeeze = passes[squeezeAt + 1];
    EXPECT_EQ(squeeze.kind, PassKind::Squeeze);
    EXPECT_EQ(squeeze.layers, original.layers);
    EXPECT_EQ(squeeze.input, rows);
    EXPECT_EQ(squeeze.inputScale, -1);
    EXPECT_EQ(squeeze.inputAddend, -1);
    EXPECT_EQ(squeeze.output, original.output);
    // Every other pass as it was: the small mean among them.
    for (size_t i = squeezeAt + 1; i < before.size(); ++i) {
        EXPECT_EQ(passes[i + 1].kind, before[i].kind) << i;
        EXPECT_EQ(passes[i + 1].input, before[i].input) << i;
    }

    // The row means live until the squeeze has read them, and get a target of their own size.
    std::vector<bool> half(net.tensors.size(), true);
    const TargetPlan plan = allocateTargets(net, passes, half);
    const int target = plan.tensorTargets[static_cast<size_t>(rows)];
    ASSERT_GE(target, 0);
    EXPECT_GE(plan.targets[static_cast<size_t>(target)].width, 4);
    EXPECT_GE(plan.targets[static_cast<size_t>(target)].height, 72);
}

TEST(MattePassLowering, KeepsAMeanOfMoreChannelsThanASqueezePassHoldsApartFromItsStages)
{
    GraphBuilder g({2, 2, kMaxSqueezeChannels + 4});
    const int mean = g.layer(Op::GlobalMean, g.input(), {1, 1, kMaxSqueezeChannels + 4});
    const int fc = g.layer(Op::Conv2D, mean, {1, 1, 8});
    const LoweredNetwork net = g.finish(fc);
    const std::vector<LoweredPass> passes = lowerPasses(net);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[1].kind, PassKind::Squeeze);
    EXPECT_EQ(passes[1].pointwise[0], -1);
    EXPECT_EQ(passes[2].kind, PassKind::Convolution);
}

TEST(MattePassLowering, KeepsAPointwiseConvolutionApartWhenItWouldRepeatTheDepthwiseTooOften)
{
    // Each output slice of the pointwise stage works out the depthwise result again.
    for (const int outputs : {4 * kMaxChannelwiseRepeats, 4 * kMaxChannelwiseRepeats + 1}) {
        SCOPED_TRACE(outputs);
        GraphBuilder g({4, 4, 8});
        const int depthwise = g.layer(Op::DepthwiseConv2D, g.input(), {4, 4, 8}, -1, 3);
        const LoweredNetwork net = g.finish(g.layer(Op::Conv2D, depthwise, {4, 4, outputs}));
        const std::vector<LoweredPass> passes = lowerPasses(net);
        const bool fused = outputs <= 4 * kMaxChannelwiseRepeats;
        ASSERT_EQ(passes.size(), fused ? 2u : 3u);
        EXPECT_EQ(passes[1].pointwise[0], fused ? 1 : -1);
    }
}


// A decoder's upsampling: a bilinear resize to twice the size, then a 1 × 1 convolution. Where
// nothing lies between them, the convolution runs first on the small tensor (a new one) and the
// resize after it writes what the convolution wrote, replacing both layers (an activation after
// the convolution after the resize); where an activation lies between, the resize shrinks, or the resize's result is read elsewhere, the passes stay.
TEST(MattePassLowering, ConvolvesBeforeAnUpsamplingWhereNothingLiesBetween)
{
    struct Case {
        const char* name;
        // Builds the graph; returns the resize layer's index and the convolution layer's.
        std::function<LoweredNetwork(int& resize, int& convolution)> build;
        bool moved;
        Activation activationAfter = Activation::None;
    };
    const Case cases[] = {
        {"a pointwise stage of the resize pass (16 channels out)",
            [](int& resize, int& convolution) {
                GraphBuilder g({8, 8, 16});
                const int up = g.layer(Op::ResizeBilinear, g.input(), {16, 16, 16});
                const int out = g.layer(Op::Conv2D, up, {16, 16, 16});
                resize = 0, convolution = 1;
                return g.finish(g.layer(Op::Relu, out, {16, 16, 16}));
            },
            true, Activation::Relu},
        {"a convolution pass of its own after the resize (24 channels out, too many for a stage)",
            [](int& resize, int& convolution) {
                GraphBuilder g({8, 8, 16});
                const int up = g.layer(Op::ResizeBilinear, g.input(), {16, 16, 16});
                resize = 0, convolution = 1;
                return g.finish(g.layer(Op::Conv2D, up, {16, 16, 24}));
            },
            true},
        {"an activation between them",
            [](int& resize, int& convolution) {
                GraphBuilder g({8, 8, 16});
                const int up = g.layer(Op::Relu, g.layer(Op::ResizeBilinear, g.input(), {16, 16, 16}), {16, 16, 16});
                resize = 0, convolution = 2;
                return g.finish(g.layer(Op::Conv2D, up, {16, 16, 24}));
            },
            false},
        {"a resize that shrinks",
            [](int& resize, int& convolution) {
                GraphBuilder g({16, 16, 16});
                const int down = g.layer(Op::ResizeBilinear, g.input(), {8, 8, 16});
                resize = 0, convolution = 1;
                return g.finish(g.layer(Op::Conv2D, down, {8, 8, 24}));
            },
            false},
        {"the resize's result read by another layer too",
            [](int& resize, int& convolution) {
                GraphBuilder g({8, 8, 16});
                const int up = g.layer(Op::ResizeBilinear, g.input(), {16, 16, 16});
                const int out = g.layer(Op::Conv2D, up, {16, 16, 16});
                resize = 0, convolution = 1;
                return g.finish(g.layer(Op::Add, out, {16, 16, 16}, up));
            },
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int resize = -1, convolution = -1;
        LoweredNetwork net = c.build(resize, convolution);
        std::vector<LoweredPass> passes = lowerPasses(net);
        const std::vector<LoweredPass> before = passes;
        const size_t tensorsBefore = net.tensors.size();
        const std::vector<int> added = convolveBeforeUpsampling(net, passes);
        if (!c.moved) {
            EXPECT_TRUE(added.empty());
            ASSERT_EQ(passes.size(), before.size());
            for (size_t i = 0; i < passes.size(); ++i) {
                EXPECT_EQ(passes[i].kind, before[i].kind) << i;
                EXPECT_EQ(passes[i].layers, before[i].layers) << i;
                EXPECT_EQ(passes[i].output, before[i].output) << i;
            }
            continue;
        }
        ASSERT_EQ(added.size(), 1u);
        const int small = added[0];
        EXPECT_EQ(small, static_cast<int>(tensorsBefore));
        const Shape& in = net.tensors[static_cast<size_t>(net.input)];
        const Shape& convolved = net.tensors[static_cast<size_t>(small)];
        EXPECT_EQ(convolved.height, in.height);
        EXPECT_EQ(convolved.width, in.width);
        EXPECT_EQ(convolved.channels, net.tensors[static_cast<size_t>(net.output)].channels);
        // The input pass, the convolution on the small tensor, the resize.
        ASSERT_EQ(passes.size(), 3u);
        const LoweredPass& first = passes[1];
        EXPECT_EQ(first.kind, PassKind::Convolution);
        EXPECT_EQ(first.main, convolution);
        EXPECT_TRUE(first.layers.empty());
        EXPECT_EQ(first.input, net.input);
        EXPECT_EQ(first.inputScale, -1);
        EXPECT_EQ(first.inputAddend, -1);
        EXPECT_EQ(first.output, small);
        const LoweredPass& second = passes[2];
        EXPECT_EQ(second.kind, PassKind::Resize);
        EXPECT_EQ(second.main, resize);
        EXPECT_EQ(second.pointwise[0], -1);
        EXPECT_EQ(second.mainActivation, c.activationAfter);
        // Every layer of these graphs: the resize, the convolution and an activation after it.
        std::vector<int> all(net.layers.size());
        for (size_t k = 0; k < all.size(); ++k)
            all[k] = static_cast<int>(k);
        EXPECT_EQ(second.layers, all);
        EXPECT_EQ(second.input, small);
        EXPECT_EQ(second.output, net.output);
        // The resize's own large result is no longer written, so it takes no target.
        const TargetPlan plan = allocateTargets(net, passes, std::vector<bool>(net.tensors.size(), true));
        EXPECT_EQ(plan.tensorTargets[static_cast<size_t>(net.layers[static_cast<size_t>(resize)].output)], -1);
        EXPECT_GE(plan.tensorTargets[static_cast<size_t>(small)], 0);
    }
}

}  // namespace
}  // namespace qp::matte_compiler
