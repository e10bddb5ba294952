// The network's input: the picture at the tensor's size (picture.glsl).
out vec4 fragColor;

void main()
{
    ivec3 e = outputElement();
    fragColor = vec4(pictureTexel(e.xy, vec2(OUT_WIDTH, OUT_HEIGHT)), 0.0);
}
