// The matte steadied over time where the picture holds still. The state keeps, per texel of
// the matte, the picture as the network saw it (rgb) and the steadied matte (a). Where the
// picture has changed since the last frame the new matte is taken as it is, so a moving subject
// does not lag; where it has not, the new matte is blended with the last one. The new matte is
// the frame's, and the crops' where the picture has moved lately within MOTION_REACH texels or
// where someone was confirmed lately (the motion pass): a person far off, found once they moved,
// stays while they stand still as long as the network confirms them; a mark on empty ground,
// found once, fades.
out vec4 fragColor;

uniform sampler2D mattes;         // r the frame's matte, g the tiles'; row 0 at the top
uniform sampler2D motion;         // this frame's motion pass: r where the picture has moved lately, g how far it moved now, a where someone was confirmed lately
uniform sampler2D previousState;
uniform float hold;          // the share of the last steadied matte kept where the picture is still
uniform float freshHistory;  // 1 on the first frame of a history: nothing before it is read

float movedNear(ivec2 texel)
{
    float moved = 0.0;
    for (int y = -MOTION_REACH; y <= MOTION_REACH; ++y)
        for (int x = -MOTION_REACH; x <= MOTION_REACH; ++x)
            moved = max(moved, texelNear(motion, texel, ivec2(x, y)).r);
    return moved;
}

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec3 picture = pictureTexel(texel, vec2(MATTE_WIDTH, MATTE_HEIGHT), vec4(0.0, 0.0, 1.0, 1.0));
    vec2 found = texelFetch(mattes, texel, 0).rg;
    // A fresh history is not read at all: its texels may hold anything.
    bool fresh = freshHistory > 0.0;
    vec4 previous = fresh ? vec4(0.0) : texelFetch(previousState, texel, 0);
    vec4 motionHere = texelFetch(motion, texel, 0);
    float confirmed = motionHere.a >= 0.5 ? 1.0 : 0.0;
    float matte = max(found.r, found.g * max(movedNear(texel), confirmed));
    float still = 1.0 - motionHere.g;
    fragColor = vec4(picture, fresh ? matte : mix(matte, previous.a, hold * still));
}
