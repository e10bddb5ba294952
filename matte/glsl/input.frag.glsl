// The network's input: the picture at the tensor's size, RGB in [0, 1] (premultiplied, so
// transparent parts read as black), row 0 at the top. Four taps a quarter texel from the
// centre average the block of input pixels that one tensor pixel covers.
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;        // corner of the picture inside the input texture
uniform vec2 pictureSize;  // the picture's size in pixels

void main()
{
    ivec3 e = outputElement();
    vec2 outputSize = vec2(OUT_WIDTH, OUT_HEIGHT);
    vec2 centre = vec2(float(e.x) + 0.5, outputSize.y - float(e.y) - 0.5) / outputSize;
    vec2 o = 0.25 / outputSize;
    // Half a pixel inside the picture's edge, so no tap blends in the texture's padding.
    vec2 lowest = 0.5 / pictureSize, highest = 1.0 - lowest;
    vec3 sum = vec3(0.0);
    for (int t = 0; t < 4; ++t) {
        vec2 tap = centre + vec2((t & 1) == 0 ? -o.x : o.x, t < 2 ? -o.y : o.y);
        sum += texture(inputTexture, clamp(tap, lowest, highest) * maxUV).rgb;
    }
    fragColor = vec4(clamp(sum * 0.25, 0.0, 1.0), 0.0);
}
