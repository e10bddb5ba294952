// The picture (or a part of it) at the network's input size, as the network sees it: RGB in
// [0, 1] (premultiplied, so transparent parts read as black), row 0 at the top. Four taps a
// quarter texel from the centre average the block of input pixels that one texel covers.
uniform sampler2D inputTexture;
uniform vec2 maxUV;        // corner of the picture inside the input texture
uniform vec2 pictureSize;  // the picture's size in pixels

// crop: the part of the picture the size × size grid covers, (left, top, right, bottom) in
// 0..1 from its top left corner.
vec3 pictureTexel(ivec2 texel, vec2 size, vec4 crop)
{
    vec2 extent = crop.zw - crop.xy;
    vec2 fromTop = crop.xy + (vec2(texel) + 0.5) / size * extent;
    vec2 centre = vec2(fromTop.x, 1.0 - fromTop.y);
    vec2 o = 0.25 / size * extent;
    // Half a pixel inside the picture's edge, so no tap blends in the texture's padding.
    vec2 lowest = 0.5 / pictureSize, highest = 1.0 - lowest;
    vec3 sum = vec3(0.0);
    for (int t = 0; t < 4; ++t) {
        vec2 tap = centre + vec2((t & 1) == 0 ? -o.x : o.x, t < 2 ? -o.y : o.y);
        sum += texture(inputTexture, clamp(tap, lowest, highest) * maxUV).rgb;
    }
    return clamp(sum * 0.25, 0.0, 1.0);
}
