// The matte steadied over time where the picture holds still. The state keeps, per texel of
// the matte, the picture as the network saw it (rgb) and the steadied matte (a). Where the
// picture has changed since the last frame the network's new matte is taken as it is, so a
// moving subject does not lag; where it has not, the new matte is blended with the last one.
out vec4 fragColor;

uniform sampler2D networkMatte;   // r, row 0 at the top
uniform sampler2D previousState;
uniform float hold;  // the share of the last steadied matte kept where the picture is still; 0: a fresh history

// A texel's largest channel change up to STILL_BELOW counts as still (sensor and compression
// noise), from MOVING_ABOVE as moving.
void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec3 picture = pictureTexel(texel, vec2(MATTE_WIDTH, MATTE_HEIGHT), vec4(0.0, 0.0, 1.0, 1.0));
    float matte = texelFetch(networkMatte, texel, 0).r;
    vec4 previous = texelFetch(previousState, texel, 0);
    vec3 change = abs(picture - previous.rgb);
    float still = 1.0 - smoothstep(STILL_BELOW, MOVING_ABOVE, max(change.r, max(change.g, change.b)));
    // A fresh history is not read at all: its texels may hold anything.
    fragColor = vec4(picture, hold > 0.0 ? mix(matte, previous.a, hold * still) : matte);
}
