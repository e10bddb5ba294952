// The network's input: for each picture of the batch, its part of the picture at the tensor's
// size (picture.glsl).
out vec4 fragColor;

uniform sampler2D pictureCrops;  // texel (0, b): picture b's crop, as pictureTexel's

void main()
{
    ivec3 e = outputElement();
    fragColor = vec4(pictureTexel(e.xy, vec2(OUT_WIDTH, OUT_HEIGHT), texelFetch(pictureCrops, ivec2(0, matteBatch), 0)), 0.0);
}
