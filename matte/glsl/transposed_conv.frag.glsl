// Transposed convolution with bias: the output pixel gathers every input pixel whose kernel,
// placed at input × stride less the padding, covers it. Weights as for the convolution. Then
// its activation and the pass's combine.
out vec4 fragColor;

uniform vec2 inputSize;
uniform float inputSlices;
uniform vec2 kernelSize;
uniform vec2 stride;
uniform vec2 padBefore;
uniform float weightBase;
uniform float biasBase;
uniform float activation;

void main()
{
    ivec3 e = outputElement();
    int inWidth = int(inputSize.x + 0.5), inHeight = int(inputSize.y + 0.5);
    int slices = int(inputSlices + 0.5);
    int kh = int(kernelSize.y + 0.5), kw = int(kernelSize.x + 0.5);
    int sy = int(stride.y + 0.5), sx = int(stride.x + 0.5);
    int base = int(weightBase + 0.5);
    vec4 sum = weightTexel(int(biasBase + 0.5) + e.z);
    for (int ky = 0; ky < kh; ++ky) {
        int ny = e.y + int(padBefore.y + 0.5) - ky;
        if (ny < 0 || ny % sy != 0 || ny / sy >= inHeight)
            continue;
        for (int kx = 0; kx < kw; ++kx) {
            int nx = e.x + int(padBefore.x + 0.5) - kx;
            if (nx < 0 || nx % sx != 0 || nx / sx >= inWidth)
                continue;
            int w = base + ((e.z * kh + ky) * kw + kx) * slices * 4;
            for (int s = 0; s < slices; ++s, w += 4) {
                sum += pointwiseTerm(w, tensorTexel(inputTensor, inWidth, nx / sx, ny / sy, s));
            }
        }
    }
    fragColor = finish(activate(sum, activation), e);
}
