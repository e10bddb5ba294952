// How far each texel of the matte moved since the last frame (g: a largest channel change up to
// STILL_BELOW is still, sensor and compression noise; from MOVING_ABOVE it is moving), and where
// the picture has moved lately (r: 1 where it moved, fading by `fade` a frame where it holds
// still). The tiles' matte counts only there: a
// network made for people near the camera marks the odd blob on a close crop of a still floor,
// while the people small in a wide shot are, in a live picture, the ones that move.
out vec4 fragColor;

uniform sampler2D previousState;   // rgb the picture of the last frame
uniform sampler2D previousMotion;  // as written by this pass
uniform float fade;          // the share of the last motion kept
uniform float freshHistory;  // 1 on the first frame of a history: nothing before it is read

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    if (freshHistory > 0.0) {
        // A fresh history is not read at all: its texels may hold anything.
        fragColor = vec4(0.0);
        return;
    }
    vec3 picture = pictureTexel(texel, vec2(MATTE_WIDTH, MATTE_HEIGHT), vec4(0.0, 0.0, 1.0, 1.0));
    vec3 change = abs(picture - texelFetch(previousState, texel, 0).rgb);
    float moving = smoothstep(STILL_BELOW, MOVING_ABOVE, max(change.r, max(change.g, change.b)));
    fragColor = vec4(max(moving, fade * texelFetch(previousMotion, texel, 0).r), moving, 0.0, 0.0);
}
