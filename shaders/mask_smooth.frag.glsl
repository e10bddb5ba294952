#version 410 core
// Temporal smoothing of the mask field: each channel follows the new value by
// at least amin per frame and jumps outright on large changes.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;       // 0 while the history is not valid yet

void main()
{
    vec4 c = texture(curTex, uv);
    vec4 p = texture(prevTex, uv);
    vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
    fragColor = warm > 0.5 ? mix(p, c, a) : c;
}
