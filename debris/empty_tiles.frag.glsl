#version 410 core
// The composite where no piece reaches: the effect image alone, every colour channel clamped
// to alpha, exactly what the full composite gives there, for the cost of a copy. Drawn as one
// quad over the whole output (small instanced quads cost a CPU rasteriser more than the copy);
// the tiles that hold pieces are then drawn over by the full composite.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;  // effect image (debris canvas), magnified to the viewport
uniform sampler2D hostInput;   // the host's input, premultiplied (bound only while inputShare > 0)
uniform vec2 maxUV;            // corner of the image inside hostInput
uniform float inputShare;      // below full scale the input's share of the final mix (1 − mix); 0: none

// Below full render scale the effect's final mix, done here at the viewport's size as the
// output blit does it without debris: straight colour and alpha each blended with the host
// input's, then premultiplied. The pieces wear the unmixed picture.
vec4 blendWithHostInput(vec4 composite)
{
    vec4 host = texture(hostInput, clamp(uv, 0.0, 1.0) * maxUV);
    vec3 orig = host.a > 1e-4 ? host.rgb / host.a : vec3(0.0);
    vec3 effect = composite.a > 1e-4 ? composite.rgb / composite.a : vec3(0.0);
    float amount = 1.0 - inputShare;
    vec3 c = clamp(mix(orig, effect, amount), 0.0, 1.0);
    float a = clamp(mix(host.a, composite.a, amount), 0.0, 1.0);
    return vec4(min(c * a, vec3(a)), a);
}

void main()
{
    vec4 o = texture(fxTex, uv);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
    if (inputShare > 0.0)
        fragColor = blendWithHostInput(fragColor);
}
