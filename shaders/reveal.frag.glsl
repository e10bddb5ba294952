#version 410 core
// Full-resolution motion history between consecutive stabilised frames:
// r fading trail, g this frame's motion, b 0, a 1.
// Drawn over a target of the stabilised frames' size, so every tap is a whole texel: fetched
// directly, without filtering, and clamped at the borders as the edge of a texture would be.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform float thr;
uniform float decay;      // per-frame fade, already adjusted to the frame rate
uniform float warm;

float lum(vec3 c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(curTex, 0) - 1;
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            ivec2 q = clamp(at + ivec2(i, j), ivec2(0), last);
            vec4 cur = texelFetch(curTex, q, 0);
            vec4 prev = texelFetch(prevTex, q, 0);
            float d = max(abs(lum(cur.rgb) - lum(prev.rgb)), 0.8 * abs(cur.a - prev.a));
            n += d >= thr ? 1.0 : 0.0;
        }
    }
    // Isolated changed pixels are noise; a cluster of five or more is motion.
    float raw = smoothstep(2.5, 5.0, n) * warm;

    float hb = 0.5 * texelFetch(histTex, at, 0).r +
               0.125 * (texelFetch(histTex, min(at + ivec2(2, 0), last), 0).r +
                        texelFetch(histTex, max(at - ivec2(2, 0), ivec2(0)), 0).r +
                        texelFetch(histTex, min(at + ivec2(0, 2), last), 0).r +
                        texelFetch(histTex, max(at - ivec2(0, 2), ivec2(0)), 0).r);
    float h = max(raw, hb * decay);

    fragColor = vec4(h, raw, 0.0, 1.0);
}
