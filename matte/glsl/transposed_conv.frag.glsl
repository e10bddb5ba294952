// Transposed convolution with bias: the output pixel gathers every input pixel whose kernel,
// placed at input × stride less the padding, covers it. Weights as for the convolution. Then
// its activation and the pass's combine. An output of one channel (the matte) computes that one
// alone: the other three channels of its texel have no weights and come out as their bias does.
out vec4 fragColor;

uniform float weightBase;
uniform float biasBase;

#ifndef OUT_CHANNELS
#define OUT_CHANNELS (4 * OUT_SLICES)
#endif

vec4 outputTerm(int weightIndex, vec4 v)
{
#if OUT_SLICES == 1 && OUT_CHANNELS == 1
    return vec4(dot(weightTexel(weightIndex), v), 0.0, 0.0, 0.0);
#else
    return pointwiseTerm(weightIndex, v);
#endif
}

void main()
{
    ivec3 e = outputElement();
    int base = int(weightBase + 0.5);
    vec4 sum = weightTexel(int(biasBase + 0.5) + e.z);
    // Only the taps a stride away from the first that lands on an input pixel: a known number
    // of them each way, the last one past the kernel when the stride does not divide it.
    const int kTapsY = (KERNEL_HEIGHT + STRIDE_Y - 1) / STRIDE_Y, kTapsX = (KERNEL_WIDTH + STRIDE_X - 1) / STRIDE_X;
    int py = e.y + PAD_Y, px = e.x + PAD_X;
    for (int ty = 0; ty < kTapsY; ++ty) {
        int ky = py % STRIDE_Y + ty * STRIDE_Y;
        int ny = py - ky;
        if (ky >= KERNEL_HEIGHT || ny < 0 || ny / STRIDE_Y >= IN_HEIGHT)
            continue;
        for (int tx = 0; tx < kTapsX; ++tx) {
            int kx = px % STRIDE_X + tx * STRIDE_X;
            int nx = px - kx;
            if (kx >= KERNEL_WIDTH || nx < 0 || nx / STRIDE_X >= IN_WIDTH)
                continue;
            int w = base + ((e.z * KERNEL_HEIGHT + ky) * KERNEL_WIDTH + kx) * IN_SLICES * 4;
            for (int s = 0; s < IN_SLICES; ++s)
                sum += outputTerm(w + 4 * s, tensorTexel(inputTensor, IN_WIDTH, IN_HEIGHT, nx / STRIDE_X, ny / STRIDE_Y, s));
        }
    }
    fragColor = finish(activate(sum, ACTIVATION), e);
}
