#version 410 core
// What each cell of the body grid holds of the subject, for the springs of the bodies: over the
// cell's field texels, in blocks of 2 × 2 texels read as one filtered tap at their shared corner,
// the soft mask's sum and the mask-weighted sums of last step's body velocity, displacement and
// picture velocity.
//   cellsOut (attachment 0): (Σ g, Σ g × body velocity, cell is body: 1 or 0)
//   stateOut (attachment 1): (Σ g × displacement, Σ g × picture velocity)
layout(location = 0) out vec4 cellsOut;
layout(location = 1) out vec4 stateOut;

uniform sampler2D fieldTex;  // current mask field: soft mask in g
uniform sampler2D physTex;   // previous physics field: (body velocity, displacement)
uniform sampler2D physVTex;  // previous velocity field: picture velocity in rg
uniform float cellSize;      // field texels per cell side, even

void main()
{
    ivec2 size = textureSize(fieldTex, 0);
    int blocks = int(cellSize) / 2;
    ivec2 first = ivec2(gl_FragCoord.xy) * int(cellSize);
    float mass = 0.0;
    vec2 velocity = vec2(0.0);
    vec4 state = vec4(0.0);
    int texels = 0;
    for (int j = 0; j < blocks; ++j)
        for (int i = 0; i < blocks; ++i) {
            ivec2 t = first + 2 * ivec2(i, j);
            if (t.x >= size.x || t.y >= size.y)
                continue;
            vec2 corner = vec2(t + 1) / vec2(size);
            float g = texture(fieldTex, corner).g;
            vec4 p = texture(physTex, corner);
            mass += 4.0 * g;
            velocity += 4.0 * g * p.rg;
            state += 4.0 * g * vec4(p.ba, texture(physVTex, corner).rg);
            texels += 4;
        }
    // A cell belongs to a body when a sixteenth of it is subject (a quarter of 8 × 8 texels).
    float body = mass > 0.0625 * float(max(texels, 1)) ? 1.0 : 0.0;
    cellsOut = vec4(mass, velocity, body);
    stateOut = state;
}
