#version 410 core
// Shared by the matte passes (pasted after each pass's #version line). A tensor of
// height × width × channels lives in a float texture at least (width · slices) × height: slice
// s, four channels, fills columns [s·width, (s+1)·width). Row 0 is the top of the picture.
uniform sampler2D weights;  // matte/WeightPacking.h
uniform vec2 outputSize;    // width, height of the tensor this pass writes

const int kWeightRowTexels = 4096;

vec4 weightTexel(int index)
{
    return texelFetch(weights, ivec2(index % kWeightRowTexels, index / kWeightRowTexels), 0);
}

vec4 tensorTexel(sampler2D tensor, int width, int x, int y, int slice)
{
    return texelFetch(tensor, ivec2(slice * width + x, y), 0);
}

// The output element this fragment computes: x, y and slice.
ivec3 outputElement()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    int width = int(outputSize.x + 0.5);
    int slice = p.x / width;
    return ivec3(p.x - slice * width, p.y, slice);
}

// 0 none, 1 ReLU, 2 ReLU6, 3 hard swish, 4 logistic.
vec4 activate(vec4 v, float activation)
{
    if (activation > 3.5)
        return 1.0 / (1.0 + exp(-v));
    if (activation > 2.5)
        return v * clamp(v + 3.0, 0.0, 6.0) / 6.0;
    if (activation > 1.5)
        return clamp(v, 0.0, 6.0);
    if (activation > 0.5)
        return max(v, 0.0);
    return v;
}

// The pass's input as its first operator reads it: the tensor, times a 1 × 1 tensor of
// per-channel scales, plus a tensor of the same size, each when the pass has it.
uniform sampler2D inputTensor;
uniform sampler2D scaleTensor;
uniform sampler2D addendTensor;
uniform float hasScale;
uniform float hasAddend;

vec4 readInput(int width, int x, int y, int slice)
{
    vec4 v = tensorTexel(inputTensor, width, x, y, slice);
    if (hasScale > 0.5)
        v *= texelFetch(scaleTensor, ivec2(slice, 0), 0);
    if (hasAddend > 0.5)
        v += tensorTexel(addendTensor, width, x, y, slice);
    return v;
}

// The pass's last step: 0 nothing, 1 add or 2 multiply the tensor combineTensor (of the output's
// size, or 1 × 1 and broadcast), then its activation.
uniform sampler2D combineTensor;
uniform vec2 combineSize;
uniform float combine;
uniform float combineActivation;

vec4 finish(vec4 v, ivec3 e)
{
    if (combine < 0.5)
        return v;
    bool broadcast = combineSize.x < 1.5 && combineSize.y < 1.5;
    vec4 b = broadcast ? texelFetch(combineTensor, ivec2(e.z, 0), 0) : texelFetch(combineTensor, ivec2(gl_FragCoord.xy), 0);
    return activate(combine < 1.5 ? v + b : v * b, combineActivation);
}

// Four output channels of a 1 × 1 convolution (weights as WeightPacking.h lays them out) on
// four input channels at a time.
vec4 pointwiseTerm(int weightIndex, vec4 v)
{
    return vec4(dot(weightTexel(weightIndex), v), dot(weightTexel(weightIndex + 1), v), dot(weightTexel(weightIndex + 2), v),
                dot(weightTexel(weightIndex + 3), v));
}
