// Each texel's model averaged over the windows that hold it: the coefficients that a read of
// the matte at any point interpolates and applies to the picture there (personMatteAt).
out vec4 fragColor;

uniform sampler2D coefficients;

void main()
{
    ivec2 centre = ivec2(gl_FragCoord.xy);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < kWindow * kWindow; ++i)
        sum += windowTexel(coefficients, centre, i);
    fragColor = sum / float(kWindow * kWindow);
}
