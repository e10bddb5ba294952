// An activation, an add or a multiply on its own: the input element, its activation, then the
// pass's combine.
out vec4 fragColor;

void main()
{
    vec4 v = texelFetch(inputTensor, ivec2(gl_FragCoord.xy), 0);
    fragColor = finish(activate(v, ACTIVATION), outputElement());
}
