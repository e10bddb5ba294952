#version 410 core
// Gives every cell the spring of the nearest body: the whole body and a margin around it move
// by the same displacement (so the body is neither squeezed nor stretched, and the picture
// around it goes along), fading to rest further out, where the ground stays still.
out vec4 springOut;  // (picture velocity, displacement)

uniform sampler2D labelsTex;   // each cell's body name, -1 outside every body
uniform sampler2D springsTex;  // each body's spring, in its first cell

const int kReach = 2;            // cells searched each way
const float kFullUntil = 1.0;    // cells from the body at which the spring starts to fade
const float kGoneAt = 2.0;       // and where it is gone

void main()
{
    ivec2 size = textureSize(labelsTex, 0);
    ivec2 cell = ivec2(gl_FragCoord.xy);
    float nearest = 1e9;
    float name = -1.0;
    for (int j = -kReach; j <= kReach; ++j)
        for (int i = -kReach; i <= kReach; ++i) {
            ivec2 c = cell + ivec2(i, j);
            if (c.x < 0 || c.y < 0 || c.x >= size.x || c.y >= size.y)
                continue;
            float n = texelFetch(labelsTex, c, 0).r;
            float d = length(vec2(i, j));
            if (n >= 0.0 && d < nearest) {
                nearest = d;
                name = n;
            }
        }
    if (name < 0.0) {
        springOut = vec4(0.0);
        return;
    }
    int index = int(name);
    vec4 spring = texelFetch(springsTex, ivec2(index % size.x, index / size.x), 0);
    springOut = spring * (1.0 - smoothstep(kFullUntil, kGoneAt, nearest));
}
