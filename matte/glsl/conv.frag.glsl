// Convolution (weights [out][ky][kx][in]) with bias, its activation and the pass's combine;
// four output channels per fragment.
out vec4 fragColor;

uniform vec2 inputSize;
uniform float inputSlices;
uniform vec2 kernelSize;
uniform vec2 stride;
uniform vec2 padBefore;
uniform float weightBase;
uniform float biasBase;

void main()
{
    ivec3 e = outputElement();
    int inWidth = int(inputSize.x + 0.5), inHeight = int(inputSize.y + 0.5);
    int slices = int(inputSlices + 0.5);
    int kh = int(kernelSize.y + 0.5), kw = int(kernelSize.x + 0.5);
    int base = int(weightBase + 0.5);
    vec4 sum = weightTexel(int(biasBase + 0.5) + e.z);
    for (int ky = 0; ky < kh; ++ky) {
        int iy = e.y * int(stride.y + 0.5) - int(padBefore.y + 0.5) + ky;
        if (iy < 0 || iy >= inHeight)
            continue;
        for (int kx = 0; kx < kw; ++kx) {
            int ix = e.x * int(stride.x + 0.5) - int(padBefore.x + 0.5) + kx;
            if (ix < 0 || ix >= inWidth)
                continue;
            int w = base + ((e.z * kh + ky) * kw + kx) * slices * 4;
            for (int s = 0; s < slices; ++s, w += 4)
                sum += pointwiseTerm(w, readInput(inWidth, ix, iy, s));
        }
    }
    fragColor = finish(activate(sum, ACTIVATION), e);
}
