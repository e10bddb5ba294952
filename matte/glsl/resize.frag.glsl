// Bilinear resize with TFLite's conventions: half-pixel centres or aligned corners, the
// neighbours clamped to the picture.
out vec4 fragColor;

uniform sampler2D inputTensor;
uniform vec2 inputSize;
uniform float alignCorners;
uniform float halfPixelCenters;

void sourceOf(int index, int inSize, int outSize, out float position, out int lower, out int upper)
{
    float scale = alignCorners > 0.5 && outSize > 1 ? float(inSize - 1) / float(outSize - 1)
                                                    : float(inSize) / float(outSize);
    position = halfPixelCenters > 0.5 ? (float(index) + 0.5) * scale - 0.5 : float(index) * scale;
    lower = max(int(floor(position)), 0);
    upper = min(int(ceil(position)), inSize - 1);
}

void main()
{
    ivec3 e = outputElement();
    int inWidth = int(inputSize.x + 0.5), inHeight = int(inputSize.y + 0.5);
    float py, px;
    int y0, y1, x0, x1;
    sourceOf(e.y, inHeight, int(outputSize.y + 0.5), py, y0, y1);
    sourceOf(e.x, inWidth, int(outputSize.x + 0.5), px, x0, x1);
    float fy = py - float(y0), fx = px - float(x0);
    vec4 top = mix(tensorTexel(inputTensor, inWidth, x0, y0, e.z), tensorTexel(inputTensor, inWidth, x1, y0, e.z), fx);
    vec4 bottom = mix(tensorTexel(inputTensor, inWidth, x0, y1, e.z), tensorTexel(inputTensor, inWidth, x1, y1, e.z), fx);
    fragColor = mix(top, bottom, fy);
}
