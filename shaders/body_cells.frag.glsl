#version 410 core
// What each cell of the body grid holds of the subject, for the springs of the bodies: over the
// cell's field texels, the soft mask's sum and the mask-weighted sums of last step's body
// velocity, displacement and picture velocity.
//   cellsOut (attachment 0): (Σ g, Σ g × body velocity, cell is body: 1 or 0)
//   stateOut (attachment 1): (Σ g × displacement, Σ g × picture velocity)
layout(location = 0) out vec4 cellsOut;
layout(location = 1) out vec4 stateOut;

uniform sampler2D fieldTex;  // current mask field: soft mask in g
uniform sampler2D physTex;   // previous physics field: (body velocity, displacement)
uniform sampler2D physVTex;  // previous velocity field: picture velocity in rg
uniform float cellSize;      // field texels per cell side

void main()
{
    ivec2 size = textureSize(fieldTex, 0);
    int side = int(cellSize);
    ivec2 first = ivec2(gl_FragCoord.xy) * side;
    float mass = 0.0;
    vec2 velocity = vec2(0.0);
    vec4 state = vec4(0.0);
    int texels = 0;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            ivec2 t = first + ivec2(i, j);
            if (t.x >= size.x || t.y >= size.y)
                continue;
            float g = texelFetch(fieldTex, t, 0).g;
            vec4 p = texelFetch(physTex, t, 0);
            mass += g;
            velocity += g * p.rg;
            state += g * vec4(p.ba, texelFetch(physVTex, t, 0).rg);
            ++texels;
        }
    // A cell belongs to a body when a quarter of it is subject.
    float body = mass > 0.25 * float(max(texels, 1)) ? 1.0 : 0.0;
    cellsOut = vec4(mass, velocity, body);
    stateOut = state;
}
