#version 410 core
// Low-passes the spring displacement once per frame at field resolution, so
// the main pass reads one tap instead of nine per output pixel on big frames.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;
uniform float aspYX;      // output height / width: keeps the spiral circular on screen

void main()
{
    vec2 sum = vec2(0.0);
    for (int k = 0; k <= 8; ++k) {
        float an = 2.39996 * float(k);   // golden angle spiral
        float rr = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
        vec2 o = vec2(cos(an) * rr * aspYX, sin(an) * rr);
        float weight = k == 0 ? 2.0 : 1.0;
        sum += texture(physTex, clamp(uv + o, 0.0, 1.0)).ba * weight;
    }
    fragColor = vec4(sum / 10.0, 0.0, 1.0);
}
