// The network's input: for each picture of the batch, its part of the picture at the tensor's
// size (picture.glsl).
out vec4 fragColor;

uniform vec4 pictureCrops[MAX_PICTURES];  // per picture of the batch, as pictureTexel's crop

void main()
{
    ivec3 e = outputElement();
    fragColor = vec4(pictureTexel(e.xy, vec2(OUT_WIDTH, OUT_HEIGHT), pictureCrops[matteBatch]), 0.0);
}
