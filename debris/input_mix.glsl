// The debris composite's share of the effect's final mix below full render scale, done at the
// output's size as the output blit does it without debris: straight colour and alpha each
// blended with the host input's, then premultiplied. The pieces wear the unmixed picture.
// Both composite programs get this text after their version line (debrisCompositeText).
uniform sampler2D hostInput;   // the host's input, premultiplied (bound only while inputShare > 0)
uniform vec2 maxUV;            // corner of the image inside hostInput
uniform float inputShare;      // below full scale the input's share of the final mix (1 − mix); 0: none

vec4 blendWithHostInput(vec4 composite, vec2 uv)
{
    vec4 host = texture(hostInput, clamp(uv, 0.0, 1.0) * maxUV);
    vec3 orig = host.a > 1e-4 ? host.rgb / host.a : vec3(0.0);
    vec3 effect = composite.a > 1e-4 ? composite.rgb / composite.a : vec3(0.0);
    float amount = 1.0 - inputShare;
    vec3 c = clamp(mix(orig, effect, amount), 0.0, 1.0);
    float a = clamp(mix(host.a, composite.a, amount), 0.0, 1.0);
    return vec4(min(c * a, vec3(a)), a);
}
