// Shared by the matte passes: each program is its pass's constants (#define lines from the
// generated pass list, NetworkDescription.h), this file, then the pass's own. The constants are
// the pass's geometry (OUT_WIDTH and OUT_HEIGHT of the tensor it writes; IN_WIDTH, IN_HEIGHT and
// IN_SLICES of the one it reads; KERNEL_WIDTH, KERNEL_HEIGHT, STRIDE_X, STRIDE_Y, PAD_X, PAD_Y,
// ALIGN_CORNERS, HALF_PIXEL_CENTERS and FIRST_SLICES where its kind has them), so that its loops
// have known counts, and the choices below. A tensor of
// height × width × channels lives in the corner (width · slices) × height of a pooled float or
// half-float texture: slice s, four channels, fills columns [s·width, (s+1)·width). Row 0 is
// the top of the picture. The 1 × 1 tensors that squeeze passes write, four slices a fragment,
// live in texture arrays of four layers instead: slice s in layer s mod 4, column ⌊s / 4⌋, row
// the picture of the batch; passes read them as scales (SCALE_LAYERED) or broadcast operands
// (COMBINE_LAYERED).
#ifndef ACTIVATION
#define ACTIVATION 0  // the main operator's activation (codes as in activate)
#endif
#ifndef STAGES
#define STAGES 0  // pointwise stages after the main operator
#endif
#ifndef STAGE1_ACTIVATION
#define STAGE1_ACTIVATION 0
#endif
#ifndef STAGE2_ACTIVATION
#define STAGE2_ACTIVATION 0
#endif
#ifndef HAS_SCALE
#define HAS_SCALE 0  // the input is multiplied by a 1 × 1 tensor
#endif
#ifndef HAS_ADDEND
#define HAS_ADDEND 0  // a tensor of the input's size is added to the input
#endif
#ifndef COMBINE
#define COMBINE 0  // 0 nothing, 1 add, 2 multiply the tensor combineTensor at the end
#endif
#ifndef COMBINE_BROADCAST
#define COMBINE_BROADCAST 0  // combineTensor is 1 × 1
#endif
#ifndef COMBINE_ACTIVATION
#define COMBINE_ACTIVATION 0
#endif
#ifndef SCALE_LAYERED
#define SCALE_LAYERED 0  // the scale tensor lives in layers
#endif
#ifndef COMBINE_LAYERED
#define COMBINE_LAYERED 0  // combineTensor is 1 × 1 and lives in layers
#endif

#ifndef IN_HEIGHT
#define IN_HEIGHT 1  // for passes that read their input where they write (the input and elementwise passes)
#endif

#ifndef WEIGHT_WINDOW_TEXELS
#define WEIGHT_WINDOW_TEXELS 1  // the length of every pass's window onto the weights
#endif

// The pass's window onto the packed weights (matte/WeightPacking.h), from texel
// weightWindowStart on. A uniform block, not a texture: every fragment of a slice reads the same
// weights, and a read from a block is a plain load where a texel fetch works out an address.
layout(std140) uniform PassWeights {
    vec4 weightWindow[WEIGHT_WINDOW_TEXELS];
};
uniform float weightWindowStart;

// A weight texel by its index in the whole packing.
vec4 weightTexel(int index)
{
    return weightWindow[index - int(weightWindowStart + 0.5)];
}

// The picture of the batch this fragment works on: with several pictures at once (the frame and
// crops of it), picture b's tensors take `height` rows of their targets from row
// b · rowsPerPicture(height) on, slices side by side as for one (a small tensor's pictures lie
// apart; see TensorTarget.h). Set by outputElement (a squeeze pass sets it itself).
int matteBatch = 0;

int rowsPerPicture(int height)
{
    return height == 1 ? SQUEEZE_ROWS_PER_PICTURE : max(height, MIN_ROWS_PER_PICTURE);
}

vec4 tensorTexel(sampler2D tensor, int width, int height, int x, int y, int slice)
{
    return texelFetch(tensor, ivec2(slice * width + x, matteBatch * rowsPerPicture(height) + y), 0);
}

// The output element this fragment computes: x, y and slice (and matteBatch).
ivec3 outputElement()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    matteBatch = p.y / rowsPerPicture(OUT_HEIGHT);
    p.y -= matteBatch * rowsPerPicture(OUT_HEIGHT);
#if OUT_SLICES == 1
    // One slice: the same weights for every fragment, which the compiler can then load once.
    return ivec3(p, 0);
#else
    int slice = p.x / OUT_WIDTH;
    return ivec3(p.x - slice * OUT_WIDTH, p.y, slice);
#endif
}

// 0 none, 1 ReLU, 2 ReLU6, 3 hard swish, 4 logistic; always called with a constant, so only
// the one asked for is compiled in.
vec4 activate(vec4 v, int activation)
{
    if (activation == 4)
        return 1.0 / (1.0 + exp(-v));
    if (activation == 3)
        return v * clamp(v + 3.0, 0.0, 6.0) / 6.0;
    if (activation == 2)
        return clamp(v, 0.0, 6.0);
    if (activation == 1)
        return max(v, 0.0);
    return v;
}

// The pass's input as its first operator reads it: the tensor, times a 1 × 1 tensor of
// per-channel scales, plus a tensor of the same size, each when the pass has it.
uniform sampler2D inputTensor;
uniform sampler2D addendTensor;
#if SCALE_LAYERED
uniform sampler2DArray scaleTensor;
#else
uniform sampler2D scaleTensor;
#endif

// Slice `slice` of a 1 × 1 tensor that a squeeze pass wrote into layers.
#if SCALE_LAYERED || COMBINE_LAYERED
vec4 layeredTexel(sampler2DArray tensor, int slice)
{
    return texelFetch(tensor, ivec3(slice / 4, matteBatch * rowsPerPicture(1), slice % 4), 0);
}
#endif

vec4 readInput(int width, int x, int y, int slice)
{
    vec4 v = tensorTexel(inputTensor, width, IN_HEIGHT, x, y, slice);
#if HAS_SCALE && SCALE_LAYERED
    v *= layeredTexel(scaleTensor, slice);
#elif HAS_SCALE
    v *= tensorTexel(scaleTensor, 1, 1, 0, 0, slice);
#endif
#if HAS_ADDEND
    v += tensorTexel(addendTensor, width, IN_HEIGHT, x, y, slice);
#endif
    return v;
}

// The pass's last step: add or multiply the tensor combineTensor (of the output's size, or
// 1 × 1 and broadcast), then its activation.
#if COMBINE_LAYERED
uniform sampler2DArray combineTensor;
#else
uniform sampler2D combineTensor;
#endif

vec4 finish(vec4 v, ivec3 e)
{
#if COMBINE == 0
    return v;
#else
#if COMBINE_LAYERED
    vec4 b = layeredTexel(combineTensor, e.z);
#elif COMBINE_BROADCAST
    vec4 b = tensorTexel(combineTensor, 1, 1, 0, 0, e.z);
#else
    vec4 b = texelFetch(combineTensor, ivec2(gl_FragCoord.xy), 0);
#endif
#if COMBINE == 1
    return activate(v + b, COMBINE_ACTIVATION);
#else
    return activate(v * b, COMBINE_ACTIVATION);
#endif
#endif
}

// Four output channels of a 1 × 1 convolution (weights as WeightPacking.h lays them out) on
// four input channels at a time.
vec4 pointwiseTerm(int weightIndex, vec4 v)
{
    return vec4(dot(weightTexel(weightIndex), v), dot(weightTexel(weightIndex + 1), v), dot(weightTexel(weightIndex + 2), v),
                dot(weightTexel(weightIndex + 3), v));
}
