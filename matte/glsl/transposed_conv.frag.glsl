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

void main()
{
    ivec3 e = outputElement();
    int inWidth = int(inputSize.x + 0.5), inHeight = int(inputSize.y + 0.5);
    int slices = int(inputSlices + 0.5);
    int kh = int(kernelSize.y + 0.5), kw = int(kernelSize.x + 0.5);
    int sy = int(stride.y + 0.5), sx = int(stride.x + 0.5);
    int base = int(weightBase + 0.5);
    vec4 sum = weightTexel(int(biasBase + 0.5) + e.z);
    // Only the taps a stride away from the first that lands on an input pixel.
    int py = e.y + int(padBefore.y + 0.5), px = e.x + int(padBefore.x + 0.5);
    for (int ky = py % sy; ky < kh; ky += sy) {
        int ny = py - ky;
        if (ny < 0 || ny / sy >= inHeight)
            continue;
        for (int kx = px % sx; kx < kw; kx += sx) {
            int nx = px - kx;
            if (nx < 0 || nx / sx >= inWidth)
                continue;
            int w = base + ((e.z * kh + ky) * kw + kx) * slices * 4;
            for (int s = 0; s < slices; ++s, w += 4) {
                sum += pointwiseTerm(w, tensorTexel(inputTensor, inWidth, nx / sx, ny / sy, s));
            }
        }
    }
    fragColor = finish(activate(sum, ACTIVATION), e);
}
