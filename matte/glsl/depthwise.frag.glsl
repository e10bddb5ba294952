// Depthwise convolution (depth multiplier 1): each channel with its own kernel.
out vec4 fragColor;

uniform sampler2D inputTensor;
uniform vec2 inputSize;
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
    int kh = int(kernelSize.y + 0.5), kw = int(kernelSize.x + 0.5);
    int base = int(weightBase + 0.5) + e.z * kh * kw;
    vec4 sum = weightTexel(int(biasBase + 0.5) + e.z);
    for (int ky = 0; ky < kh; ++ky) {
        int iy = e.y * int(stride.y + 0.5) - int(padBefore.y + 0.5) + ky;
        if (iy < 0 || iy >= inHeight)
            continue;
        for (int kx = 0; kx < kw; ++kx) {
            int ix = e.x * int(stride.x + 0.5) - int(padBefore.x + 0.5) + kx;
            if (ix < 0 || ix >= inWidth)
                continue;
            sum += weightTexel(base + ky * kw + kx) * tensorTexel(inputTensor, inWidth, ix, iy, e.z);
        }
    }
    fragColor = activate(sum, activation);
}
