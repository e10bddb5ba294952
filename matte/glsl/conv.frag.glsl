// Convolution (weights [out][ky][kx][in]) with bias, its activation and the pass's combine;
// four output channels per fragment.
out vec4 fragColor;

uniform float weightBase;
uniform float biasBase;

#ifndef IN_CHANNELS
#define IN_CHANNELS (4 * IN_SLICES)
#endif

// One input slice's share of the four output channels: the picture's three channels alone where
// the input is the picture, whose fourth is empty.
vec4 inputTerm(int weightIndex, vec4 v)
{
#if IN_SLICES == 1 && IN_CHANNELS == 3
    return vec4(dot(weightTexel(weightIndex).xyz, v.xyz), dot(weightTexel(weightIndex + 1).xyz, v.xyz),
                dot(weightTexel(weightIndex + 2).xyz, v.xyz), dot(weightTexel(weightIndex + 3).xyz, v.xyz));
#else
    return pointwiseTerm(weightIndex, v);
#endif
}

// Never set, so 0: added to a short slice loop's bound where the output is 16 x 9 or smaller, so
// that the compiler keeps it a loop. Unrolled, these were the dearest of the network's programs
// for llvmpipe to turn into machine code at their first draw; a pass this small runs few
// fragments, and longer slice loops drew first no faster rolled.
uniform int rolledLoops;
#if OUT_WIDTH * OUT_HEIGHT <= 144 && IN_SLICES <= 8
#define ROLLED_SLICES rolledLoops
#else
#define ROLLED_SLICES 0
#endif

void main()
{
    ivec3 e = outputElement();
    int base = int(weightBase + 0.5);
    vec4 sum = weightTexel(int(biasBase + 0.5) + e.z);
    for (int ky = 0; ky < KERNEL_HEIGHT; ++ky) {
        int iy = e.y * STRIDE_Y - PAD_Y + ky;
        if (iy < 0 || iy >= IN_HEIGHT)
            continue;
        for (int kx = 0; kx < KERNEL_WIDTH; ++kx) {
            int ix = e.x * STRIDE_X - PAD_X + kx;
            if (ix < 0 || ix >= IN_WIDTH)
                continue;
            int w = base + ((e.z * KERNEL_HEIGHT + ky) * KERNEL_WIDTH + kx) * IN_SLICES * 4;
            for (int s = 0; s < IN_SLICES + ROLLED_SLICES; ++s)
                sum += inputTerm(w + 4 * s, readInput(IN_WIDTH, ix, iy, s));
        }
    }
    fragColor = finish(activate(sum, ACTIVATION), e);
}
