#version 410 core
// The composite's vertex stage: one instance of the screen quad per 16 × 16-pixel tile of the
// output (instance = row × tiles across + column), shrunk onto its tile. Only the tiles that
// hold pieces or lie under a contact shadow are drawn; the other quads collapse to a point, so
// their pixels are never shaded by it. The top texel row of binTex holds the shadow casters.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;

uniform usampler2D binTex;   // per-tile piece sets (bins.frag.glsl)
uniform vec2 tilesPerUv;     // output size in tiles (fractional where the last tile is partial)

out vec2 uv;

void main()
{
    int across = textureSize(binTex, 0).x;
    ivec2 tile = ivec2(gl_InstanceID % across, gl_InstanceID / across);
    bool holdsPieces = texelFetch(binTex, tile, 0).xyz != uvec3(0u);
    // Tiles that touch the bottom 8 % (with a margin for rounding) draw the casters' shadows.
    bool shadowed = float(tile.y) / tilesPerUv.y < 0.0801 &&
                    texelFetch(binTex, ivec2(0, textureSize(binTex, 0).y - 1), 0).xyz != uvec3(0u);
    // Corners from whole tile numbers, so neighbouring quads share their edges exactly.
    uv = min((vec2(tile) + vUV) / tilesPerUv, vec2(1.0));
    gl_Position = holdsPieces || shadowed ? vec4(uv * 2.0 - 1.0, 0.0, 1.0) : vec4(-2.0, -2.0, 0.0, 1.0);
}
