#version 410 core
// Copies the reduced-scale picture over the host viewport; linear filtering does the upscale.
// Below a "Mix" of 1 the main pass leaves its picture unmixed, as straight colour and alpha,
// and the blend with the host's input happens here, at the viewport's own size: "Mix" 0 is the
// input itself, not a soft copy of it.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;        // the picture at the render size
uniform sampler2D hostInput;  // the host's input, premultiplied (bound only while blending)
uniform vec2 maxUV;           // corner of the image inside hostInput
uniform float mixAmount;      // 1: a plain copy; below: blend the straight picture with the input

// The stretched picture as filtering the premultiplied one would give it, with the straight
// colour that the blend needs: where the picture is transparent, its own straight colour.
vec4 stretchedStraight()
{
    ivec2 size = textureSize(src, 0);
    vec2 p = uv * vec2(size) - 0.5;
    vec2 f = fract(p);
    ivec2 t0 = ivec2(floor(p));
    vec4 premultiplied = vec4(0.0);
    vec3 straight = vec3(0.0);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            vec4 c = texelFetch(src, clamp(t0 + ivec2(i, j), ivec2(0), size - 1), 0);
            float w = (i == 0 ? 1.0 - f.x : f.x) * (j == 0 ? 1.0 - f.y : f.y);
            premultiplied += vec4(c.rgb * c.a, c.a) * w;
            straight += c.rgb * w;
        }
    return vec4(premultiplied.a > 1e-4 ? premultiplied.rgb / premultiplied.a : straight, premultiplied.a);
}

void main()
{
    if (mixAmount >= 1.0) {
        fragColor = texture(src, uv);
        return;
    }
    // The main program's final mix: straight colour and alpha each blended, then premultiplied.
    vec4 host = texture(hostInput, clamp(uv, 0.0, 1.0) * maxUV);
    vec3 orig = host.a > 1e-4 ? host.rgb / host.a : vec3(0.0);
    vec4 effect = stretchedStraight();
    vec3 c = clamp(mix(orig, effect.rgb, mixAmount), 0.0, 1.0);
    float a = clamp(mix(host.a, effect.a, mixAmount), 0.0, 1.0);
    fragColor = vec4(min(c * a, vec3(a)), a);
}
