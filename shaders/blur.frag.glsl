#version 410 core
// Separable blur of the mask: the horizontal pass (passIndex 0) blurs r into
// g (sigma 2) and b (sigma ~12); the vertical pass (passIndex 1) blurs g and b
// again along y. r and a pass through unchanged.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;         // one texel step along the blur axis
uniform float passIndex;

void main()
{
    vec4 c = texture(src, uv);
    bool horizontal = passIndex < 0.5;

    float smallSum = 0.0;
    float smallWeights = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float fi = float(i);
        float w = exp(-fi * fi / 8.0);
        vec4 s = texture(src, uv + dir * fi);
        smallSum += w * (horizontal ? s.r : s.g);
        smallWeights += w;
    }

    // Every third texel: the wide kernel reaches ~21 texels with only 15 taps.
    float largeSum = 0.0;
    float largeWeights = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float fi = float(i);
        float w = exp(-fi * fi / 32.0);
        vec4 s = texture(src, uv + dir * fi * 3.0);
        largeSum += w * (horizontal ? s.r : s.b);
        largeWeights += w;
    }

    fragColor = vec4(c.r, smallSum / smallWeights, largeSum / largeWeights, c.a);
}
