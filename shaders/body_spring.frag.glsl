#version 410 core
// The spring of each body, worked out in the body's first cell from the whole body: its mean
// body velocity, displacement and picture velocity (mask-weighted), then one step of the damped
// spring that the body's accelerations push. Other cells hold nothing. The displacement never
// carries a body out of the picture: one coming in at the edge still lags and overshoots
// inwards, but no part of it is pushed back across the edge.
out vec4 springOut;  // (picture velocity, displacement) in a body's first cell

uniform sampler2D cellsTex;   // (Σ g, Σ g × body velocity, body)
uniform sampler2D stateTex;   // (Σ g × displacement, Σ g × picture velocity)
uniform sampler2D labelsTex;  // each cell's body name
uniform float dt;             // seconds, never below 1/240
uniform float inertia;
uniform float cellSize;       // field texels per cell side
uniform vec2 fieldTexels;     // the field's size

void main()
{
    ivec2 size = textureSize(cellsTex, 0);
    ivec2 cell = ivec2(gl_FragCoord.xy);
    float self = float(cell.y * size.x + cell.x);
    if (texelFetch(labelsTex, cell, 0).r != self) {
        springOut = vec4(0.0);
        return;
    }
    // Only a body's own cells count; they all lie at or after its first cell.
    vec3 body = vec3(0.0);
    vec4 state = vec4(0.0);
    ivec2 lowest = cell, highest = cell;
    for (int y = cell.y; y < size.y; ++y)
        for (int x = y == cell.y ? cell.x : 0; x < size.x; ++x) {
            ivec2 c = ivec2(x, y);
            if (texelFetch(labelsTex, c, 0).r != self)
                continue;
            lowest = min(lowest, c);
            highest = max(highest, c);
            body += texelFetch(cellsTex, c, 0).rgb;
            state += texelFetch(stateTex, c, 0);
        }
    float mass = max(body.x, 1e-6);
    vec2 bodyVelocity = body.yz / mass;
    vec2 displacement = state.rg / mass;
    vec2 pictureVelocity = state.ba / mass;

    // The spring's anchor moves at 3 × Inertia × the body's velocity: the push of the body's
    // acceleration, integrated once. About 1.6 Hz, damping ratio 0.35 for a visible overshoot;
    // the displacement moves at the picture's velocity less the anchor's.
    vec2 anchor = bodyVelocity * 3.0 * inertia;
    const float stiffness = 101.0;
    float damping = 2.0 * 0.35 * sqrt(stiffness);
    vec2 pv = pictureVelocity + (-stiffness * displacement - damping * (pictureVelocity - anchor)) * dt;
    // The main pass moves the picture by D × Inertia: the room between the body's cells and each
    // edge bounds it (the cells reach a little past the body, so the bound errs inwards). A body
    // across the whole frame, as the picture itself is, has no room and keeps moving freely.
    // Counted in whole texels, so that touching an edge is exactly no room.
    vec2 texelsBelow = vec2(lowest) * cellSize;
    vec2 texelsAbove = max(fieldTexels - vec2(highest + 1) * cellSize, 0.0);
    bvec2 across = equal(texelsBelow + texelsAbove, vec2(0.0));
    vec2 roomBelow = texelsBelow / fieldTexels;
    vec2 roomAbove = texelsAbove / fieldTexels;
    vec2 lowestD = mix(max(vec2(-0.08), -roomBelow / inertia), vec2(-0.08), across);
    vec2 highestD = mix(min(vec2(0.08), roomAbove / inertia), vec2(0.08), across);
    vec2 D = clamp(displacement + (pv - anchor) * dt, lowestD, highestD);
    springOut = vec4(pv, D);
}
