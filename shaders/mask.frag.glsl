// Mask pass: per field texel, how much belongs to the subject (r) and its
// premultiplied luminance (a). g and b are filled by the blur passes. Compiled after the
// version line and person_matte.glsl.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;       // corner of the image inside the input texture
uniform vec2 fieldTexel;
uniform float maskMode;   // 0 alpha, 1 luma key, 2 full frame, 3 person matte
uniform sampler2D personMatte;  // the guided filter's model of the matte (person_matte.glsl)
uniform float lumaKey;

float lum(vec3 c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

void main()
{
    // Four taps a quarter texel from the centre: with linear filtering they
    // average a block of input pixels about one field texel wide.
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4](uv + vec2(-o.x, -o.y), uv + vec2(o.x, -o.y),
                           uv + vec2(-o.x, o.y), uv + vec2(o.x, o.y));
    int mode = int(maskMode + 0.5);

    float m = 0.0;
    float l = 0.0;
    for (int t = 0; t < 4; ++t) {
        // Clamp before scaling so no tap strays past the image into the texture's padding.
        vec2 tap = clamp(taps[t], 0.0, 1.0);
        vec4 c = texture(inputTexture, tap * maxUV);
        vec3 s = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
        float y = lum(s);

        float mm;
        if (mode == 0) {
            mm = c.a;
        } else if (mode == 3) {
            mm = personMatteAt(personMatte, tap, c.rgb);
        } else if (mode == 1) {
            mm = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * (c.a >= 0.0001 ? 1.0 : 0.0);
        } else {
            mm = 1.0;
        }
        m += mm;
        l += y * c.a;
    }
    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
