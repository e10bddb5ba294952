#version 410 core
// The composite where no piece reaches: the effect image alone, every colour channel clamped
// to alpha, exactly what the full composite gives there, for the cost of a copy. Drawn as one
// quad over the whole output (small instanced quads cost a CPU rasteriser more than the copy);
// the tiles that hold pieces are then drawn over by the full composite.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;  // effect image (debris canvas), magnified to the viewport

void main()
{
    vec4 o = texture(fxTex, uv);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
    if (inputShare > 0.0)
        fragColor = blendWithHostInput(fragColor, uv);  // input_mix.glsl
}
