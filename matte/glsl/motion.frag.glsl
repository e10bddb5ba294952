// Where the picture has moved lately, per texel of the matte: 1 where it changed since the last
// frame, fading by `fade` a frame where it holds still. The tiles' matte counts only there: a
// network made for people near the camera marks the odd blob on a close crop of a still floor,
// while the people small in a wide shot are, in a live picture, the ones that move.
out vec4 fragColor;

uniform sampler2D previousState;   // rgb the picture of the last frame
uniform sampler2D previousMotion;  // r
uniform float fade;  // the share of the last motion kept; 0: a fresh history

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    if (fade <= 0.0) {
        // A fresh history is not read at all: its texels may hold anything.
        fragColor = vec4(0.0);
        return;
    }
    vec3 picture = pictureTexel(texel, vec2(MATTE_WIDTH, MATTE_HEIGHT), vec4(0.0, 0.0, 1.0, 1.0));
    vec3 change = abs(picture - texelFetch(previousState, texel, 0).rgb);
    float moving = smoothstep(STILL_BELOW, MOVING_ABOVE, max(change.r, max(change.g, change.b)));
    fragColor = vec4(max(moving, fade * texelFetch(previousMotion, texel, 0).r), 0.0, 0.0, 0.0);
}
