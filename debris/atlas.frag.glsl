#version 410 core
// The tile atlas: 12 × 8 tiles of 32 × 32 texels, piece i in column i mod 12, row i div 12.
// A piece born in this frame captures the square of the effect image around its birth point
// (side 2 × size in canvas heights); every other tile is carried over unchanged.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // effect image, premultiplied
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;      // the state just written
uniform sampler2D s2Tex;
uniform float aspect;

const vec2 kTiles = vec2(12.0, 8.0);

void main()
{
    vec2 tile = floor(uv * kTiles);
    ivec2 piece = ivec2(int(tile.y * 12.0 + tile.x), 0);
    vec4 S2 = texelFetch(s2Tex, piece, 0);
    if (S2.z < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 local = fract(uv * kTiles) * 2.0 - 1.0;
    vec2 birth = texelFetch(s0Tex, piece, 0).xy;
    fragColor = texture(fxTex, birth + local * S2.x * vec2(1.0 / aspect, 1.0));
}
