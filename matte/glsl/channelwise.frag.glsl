// Depthwise convolution (depth multiplier 1) or, with RESIZE, bilinear resize: each channel on
// its own, with its activation; then, with STAGES 1, a pointwise convolution over every channel
// of that at this pixel (each fragment works out the channels it needs); then the pass's combine.
out vec4 fragColor;

#ifndef RESIZE
#define RESIZE 0
#endif

uniform float weightBase;
uniform float biasBase;
uniform float pointwiseBase;
uniform float pointwiseBiasBase;

#if RESIZE
// TFLite's conventions: half-pixel centres or aligned corners, the neighbours clamped.
void sourceOf(int index, int inSize, int outSize, out float position, out int lower, out int upper)
{
    float scale = ALIGN_CORNERS != 0 && outSize > 1 ? float(inSize - 1) / float(outSize - 1)
                                                    : float(inSize) / float(outSize);
    position = HALF_PIXEL_CENTERS != 0 ? (float(index) + 0.5) * scale - 0.5 : float(index) * scale;
    lower = max(int(floor(position)), 0);
    upper = min(int(ceil(position)), inSize - 1);
}

vec4 channels(ivec3 e, int slice)
{
    float py, px;
    int y0, y1, x0, x1;
    sourceOf(e.y, IN_HEIGHT, OUT_HEIGHT, py, y0, y1);
    sourceOf(e.x, IN_WIDTH, OUT_WIDTH, px, x0, x1);
    float fy = py - float(y0), fx = px - float(x0);
    vec4 top = mix(tensorTexel(inputTensor, IN_WIDTH, IN_HEIGHT, x0, y0, slice), tensorTexel(inputTensor, IN_WIDTH, IN_HEIGHT, x1, y0, slice), fx);
    vec4 bottom = mix(tensorTexel(inputTensor, IN_WIDTH, IN_HEIGHT, x0, y1, slice), tensorTexel(inputTensor, IN_WIDTH, IN_HEIGHT, x1, y1, slice), fx);
    return activate(mix(top, bottom, fy), ACTIVATION);
}
#else
vec4 channels(ivec3 e, int slice)
{
    int base = int(weightBase + 0.5) + slice * KERNEL_HEIGHT * KERNEL_WIDTH;
    vec4 sum = weightTexel(int(biasBase + 0.5) + slice);
    for (int ky = 0; ky < KERNEL_HEIGHT; ++ky) {
        int iy = e.y * STRIDE_Y - PAD_Y + ky;
        if (iy < 0 || iy >= IN_HEIGHT)
            continue;
        for (int kx = 0; kx < KERNEL_WIDTH; ++kx) {
            int ix = e.x * STRIDE_X - PAD_X + kx;
            if (ix < 0 || ix >= IN_WIDTH)
                continue;
            sum += weightTexel(base + ky * KERNEL_WIDTH + kx) * tensorTexel(inputTensor, IN_WIDTH, IN_HEIGHT, ix, iy, slice);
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
    int w = int(pointwiseBase + 0.5) + e.z * IN_SLICES * 4;
    vec4 v = weightTexel(int(pointwiseBiasBase + 0.5) + e.z);
    for (int s = 0; s < IN_SLICES; ++s)
        v += pointwiseTerm(w + 4 * s, channels(e, s));
    v = activate(v, STAGE1_ACTIVATION);
#endif
    fragColor = finish(v, e);
}
