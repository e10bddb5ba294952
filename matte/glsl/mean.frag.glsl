// The mean over height and width of each channel: a 1 × 1 tensor, one fragment per slice.
out vec4 fragColor;

uniform sampler2D inputTensor;
uniform vec2 inputSize;

void main()
{
    int slice = int(gl_FragCoord.x);
    int width = int(inputSize.x + 0.5), height = int(inputSize.y + 0.5);
    vec4 sum = vec4(0.0);
    for (int y = 0; y < height; ++y) {
        vec4 row = vec4(0.0);
        for (int x = 0; x < width; ++x)
            row += tensorTexel(inputTensor, width, x, y, slice);
        sum += row;
    }
    fragColor = sum / (inputSize.x * inputSize.y);
}
