#version 410 core
// Steadies a keyed input's flickering alpha over time. Colour comes from the
// current frame except where it is nearly transparent, which keeps the colour
// under an alpha that is still fading out.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;       // 0 while the history is not valid yet

void main()
{
    vec4 c = texture(inputTexture, uv);
    vec4 p = texture(prevTex, uv);

    // Small flicker is smoothed; a real alpha change of 0.45 or more is taken at once.
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float alphaOut = warm > 0.5 ? mix(p.a, c.a, k) : c.a;

    vec3 straight = vec3(0.0);
    if (c.a > 0.02) {
        straight = c.rgb / c.a;
    } else if (p.a > 0.001) {
        straight = p.rgb / p.a;
    }
    fragColor = vec4(straight * alphaOut, alphaOut);
}
