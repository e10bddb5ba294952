// The batch's mattes on the frame's grid: picture 0 is the whole frame (r), the others crops of
// it (crops), each a closer look at the people in it, merged by the largest (g) and the second
// largest (b: where two crops agree); and the largest of the crops on people at least
// CONFIRMING_CROP_FROM of the frame tall (a: someone close enough to stand still in view, unlike
// the network's blobs on the ground, which are small). The last picture is the visiting crop,
// which is on no one. A tile's matte
// counts where it is TILE_FLOOR or more, unless the network called more than MAX_TILE_SHARE of
// the tile a person: a network made for people near the camera marks a large blob on a close
// crop of an empty floor.
// Where the tiles count at all is the instance's to say (MatteRefinement): it knows where its
// picture has moved.
out vec4 fragColor;

uniform sampler2D networkMatte;  // r; picture b in rows [b · MATTE_HEIGHT, (b + 1) · MATTE_HEIGHT), row 0 at the top
uniform sampler2D tileShares;    // r: the share of picture b's matte at 0.5 or more, in texel (0, b)
uniform sampler2D pictureCrops;  // texel (0, b): (left, top, right, bottom) of the frame, from its top left

// Picture b's matte at `at` in its own 0..1 (from the top left), filtered bilinearly within it.
float pictureMatte(int b, vec2 at)
{
    vec2 p = at * vec2(MATTE_WIDTH, MATTE_HEIGHT) - 0.5;
    ivec2 low = ivec2(floor(p));
    vec2 f = p - vec2(low);
    ivec2 highest = ivec2(MATTE_WIDTH - 1, MATTE_HEIGHT - 1);
    ivec2 a = clamp(low, ivec2(0), highest), c = clamp(low + 1, ivec2(0), highest);
    int rows = b * MATTE_HEIGHT;
    float top = mix(texelFetch(networkMatte, ivec2(a.x, rows + a.y), 0).r, texelFetch(networkMatte, ivec2(c.x, rows + a.y), 0).r, f.x);
    float bottom = mix(texelFetch(networkMatte, ivec2(a.x, rows + c.y), 0).r, texelFetch(networkMatte, ivec2(c.x, rows + c.y), 0).r, f.x);
    return mix(top, bottom, f.y);
}

void main()
{
    vec2 at = gl_FragCoord.xy / vec2(MATTE_WIDTH, MATTE_HEIGHT);
    float largest = 0.0, second = 0.0, tall = 0.0;
    for (int b = 1; b < PICTURES; ++b) {
        vec4 crop = texelFetch(pictureCrops, ivec2(0, b), 0);
        // An empty crop, (0, 0, 0, 0), covers no point.
        bool inside = all(greaterThanEqual(at, crop.xy)) && all(lessThan(at, crop.zw));
        if (inside && texelFetch(tileShares, ivec2(0, b), 0).r <= MAX_TILE_SHARE) {
            float tile = pictureMatte(b, (at - crop.xy) / (crop.zw - crop.xy));
            tile = tile >= TILE_FLOOR ? tile : 0.0;
            second = max(second, min(largest, tile));
            largest = max(largest, tile);
            if (b < PICTURES - 1 && crop.w - crop.y >= CONFIRMING_CROP_FROM)
                tall = max(tall, tile);
        }
    }
    fragColor = vec4(pictureMatte(0, at), largest, second, tall);
}
