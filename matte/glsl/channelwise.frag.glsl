// Depthwise convolution (depth multiplier 1) or, with RESIZE, bilinear resize: each channel on
// its own, with its activation; then, with STAGES 1, a pointwise convolution over every channel
// of that at this pixel (each fragment works out the channels it needs); then the pass's combine.
out vec4 fragColor;

#ifndef RESIZE
#define RESIZE 0
#endif

uniform vec2 inputSize;
uniform float inputSlices;
uniform vec2 kernelSize;
uniform vec2 stride;
uniform vec2 padBefore;
uniform float weightBase;
uniform float biasBase;
uniform float alignCorners;
uniform float halfPixelCenters;
uniform float pointwiseBase;
uniform float pointwiseBiasBase;

#if RESIZE
// TFLite's conventions: half-pixel centres or aligned corners, the neighbours clamped.
void sourceOf(int index, int inSize, int outSize, out float position, out int lower, out int upper)
{
    float scale = alignCorners > 0.5 && outSize > 1 ? float(inSize - 1) / float(outSize - 1)
                                                    : float(inSize) / float(outSize);
    position = halfPixelCenters > 0.5 ? (float(index) + 0.5) * scale - 0.5 : float(index) * scale;
    lower = max(int(floor(position)), 0);
    upper = min(int(ceil(position)), inSize - 1);
}

vec4 channels(ivec3 e, int slice)
{
    int inWidth = int(inputSize.x + 0.5), inHeight = int(inputSize.y + 0.5);
    float py, px;
    int y0, y1, x0, x1;
    sourceOf(e.y, inHeight, int(outputSize.y + 0.5), py, y0, y1);
    sourceOf(e.x, inWidth, int(outputSize.x + 0.5), px, x0, x1);
    float fy = py - float(y0), fx = px - float(x0);
    vec4 top = mix(tensorTexel(inputTensor, inWidth, x0, y0, slice), tensorTexel(inputTensor, inWidth, x1, y0, slice), fx);
    vec4 bottom = mix(tensorTexel(inputTensor, inWidth, x0, y1, slice), tensorTexel(inputTensor, inWidth, x1, y1, slice), fx);
    return activate(mix(top, bottom, fy), ACTIVATION);
}
#else
vec4 channels(ivec3 e, int slice)
{
    int inWidth = int(inputSize.x + 0.5), inHeight = int(inputSize.y + 0.5);
    int kh = int(kernelSize.y + 0.5), kw = int(kernelSize.x + 0.5);
    int base = int(weightBase + 0.5) + slice * kh * kw;
    vec4 sum = weightTexel(int(biasBase + 0.5) + slice);
    for (int ky = 0; ky < kh; ++ky) {
        int iy = e.y * int(stride.y + 0.5) - int(padBefore.y + 0.5) + ky;
        if (iy < 0 || iy >= inHeight)
            continue;
        for (int kx = 0; kx < kw; ++kx) {
            int ix = e.x * int(stride.x + 0.5) - int(padBefore.x + 0.5) + kx;
            if (ix < 0 || ix >= inWidth)
                continue;
            sum += weightTexel(base + ky * kw + kx) * tensorTexel(inputTensor, inWidth, ix, iy, slice);
        }
    }
    return activate(sum, ACTIVATION);
}
#endif

void main()
{
    ivec3 e = outputElement();
#if STAGES == 0
    vec4 v = channels(e, e.z);
#else
    int slices = int(inputSlices + 0.5);
    int w = int(pointwiseBase + 0.5) + e.z * slices * 4;
    vec4 v = weightTexel(int(pointwiseBiasBase + 0.5) + e.z);
    for (int s = 0; s < slices; ++s, w += 4)
        v += pointwiseTerm(w, channels(e, s));
    v = activate(v, STAGE1_ACTIVATION);
#endif
    fragColor = finish(v, e);
}
