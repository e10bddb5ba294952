#version 410 core
// Full-resolution motion history between consecutive stabilised frames:
// r fading trail, g this frame's motion, b 0, a 1.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;      // per-frame fade, already adjusted to the frame rate
uniform float warm;

float lum(vec3 c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * texel;
            vec4 cur = texture(curTex, q);
            vec4 prev = texture(prevTex, q);
            float d = max(abs(lum(cur.rgb) - lum(prev.rgb)), 0.8 * abs(cur.a - prev.a));
            n += d >= thr ? 1.0 : 0.0;
        }
    }
    // Isolated changed pixels are noise; a cluster of five or more is motion.
    float raw = smoothstep(2.5, 5.0, n) * warm;

    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r +
                        texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
    float h = max(raw, hb * decay);

    fragColor = vec4(h, raw, 0.0, 1.0);
}
