#version 410 core
// What the flow window of the physics pass reads, once per texel instead of five times per
// window tap: the tracked signal's central differences in x and y (per field uv), the signal,
// and last frame's signal as the velocity field stored it.
// The target is the field plus flowPad texels on every side. Out there each texel holds what
// the field's clamp-to-edge sampling gives, so that bilinear taps of this target equal the
// same taps of the field, edges included (filtering is linear and commutes with differences).
out vec4 fragColor;

uniform sampler2D fieldTex;   // current mask field
uniform sampler2D physVTex;   // previous velocity field: (picture velocity, soft mask, luma)
uniform float flowPad;

// Tracked signal: soft mask with a little luminance for texture inside the body.
float signalAt(ivec2 texel, ivec2 size)
{
    vec4 f = texelFetch(fieldTex, clamp(texel, ivec2(0), size - 1), 0);
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    ivec2 size = textureSize(fieldTex, 0);
    ivec2 t = ivec2(gl_FragCoord.xy) - ivec2(int(flowPad));
    vec2 perUV = 0.5 * vec2(size);  // 1 / (2 texels)
    float dx = (signalAt(t + ivec2(1, 0), size) - signalAt(t - ivec2(1, 0), size)) * perUV.x;
    float dy = (signalAt(t + ivec2(0, 1), size) - signalAt(t - ivec2(0, 1), size)) * perUV.y;
    vec4 v = texelFetch(physVTex, clamp(t, ivec2(0), size - 1), 0);
    fragColor = vec4(dx, dy, signalAt(t, size), 0.75 * v.b + 0.25 * v.a);
}
