#version 410 core
// Motion field: r fading motion history, g this frame's motion, b the luminance
// kept for next frame's comparison, a 1.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;      // per-frame fade, already adjusted to the frame rate
uniform float warm;       // 0 until prevTex holds a real luminance

float lum(vec3 c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// Premultiplied colour on purpose: fading through alpha reads as a luminance change.
float inputLum(vec2 p)
{
    return lum(texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV).rgb);
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    float Lc = 0.25 * (inputLum(uv + vec2(-o.x, -o.y)) + inputLum(uv + vec2(o.x, -o.y)) +
                       inputLum(uv + vec2(-o.x, o.y)) + inputLum(uv + vec2(o.x, o.y)));

    vec4 p = texture(prevTex, uv);
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(Lc - p.b)) * warm;

    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r +
                       texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    // The trail spreads a little into its neighbours and fades, so it never sticks.
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);

    fragColor = vec4(hist, raw, Lc, 1.0);
}
