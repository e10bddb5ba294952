#version 410 core
// One texel per screen tile of kTile × kTile output pixels: the set of living pieces the
// composite must visit there, as a 96-bit mask (bit i of word i / 32 for piece i). A piece is
// in a tile's set when both its reach circle and the circle outside which it leaves no mark
// meet the tile. One more texel row above the tiles
// holds the pieces low enough to cast a contact shadow, the same set for every tile that
// touches the bottom 8 % of the frame, so that the composite runs only the shadow for them.
in vec2 uv;
out uvec4 binMask;

uniform sampler2D pieceTex;  // the per-piece pass's output
uniform vec2 viewSize;       // output size in pixels (tile rows: the target's height - 1)
uniform float aspect;

const float kTile = 16.0;

// Whether the circle meets the tile: the tile's nearest point to the centre; a small margin
// keeps the set conservative under the rounding of interpolated coordinates.
bool meetsTile(vec2 centre, float radius, vec2 loP, vec2 hiP)
{
    vec2 d = centre - clamp(centre, loP, hiP);
    float r = radius * 1.001 + 1e-5;
    return dot(d, d) <= r * r;
}

void main()
{
    vec2 tile = floor(gl_FragCoord.xy);
    // The tile's pixel centres lie within [lo, hi] in texture coordinates; P = (u × aspect, v).
    vec2 lo = tile * kTile / viewSize;
    vec2 hi = min((tile + 1.0) * kTile, viewSize) / viewSize;
    vec2 loP = vec2(lo.x * aspect, lo.y);
    vec2 hiP = vec2(hi.x * aspect, hi.y);
    bool casterRow = tile.y * kTile >= viewSize.y;  // the row above the last tile row

    uvec3 bits = uvec3(0u);
    for (int i = 0; i < 96; ++i) {
        vec4 piece = texelFetch(pieceTex, ivec2(i, 0), 0);  // centre, reach (-1: dead), height
        vec4 mark = texelFetch(pieceTex, ivec2(i, 4), 0);   // centre, radius of its marks
        bool meets = casterRow ? piece.w < 0.2
                               : meetsTile(piece.xy, piece.z, loP, hiP) && meetsTile(mark.xy, mark.z, loP, hiP);
        if (piece.z >= 0.0 && meets)
            bits[i >> 5] |= 1u << uint(i & 31);
    }
    binMask = uvec4(bits, 0u);
}
