#version 410 core
// Shared by the matte passes (pasted after each pass's #version line). A tensor of
// height × width × channels lives in a float texture (width · slices) × height: slice s, four
// channels, fills columns [s·width, (s+1)·width). Row 0 is the top of the picture.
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

// 0 none, 1 ReLU, 2 ReLU6 (the fused activations of the model).
vec4 activate(vec4 v, float activation)
{
    if (activation > 1.5)
        return clamp(v, 0.0, 6.0);
    if (activation > 0.5)
        return max(v, 0.0);
    return v;
}
