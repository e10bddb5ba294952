// How far each texel of the matte moved since the last frame (g: a largest channel change up to
// STILL_BELOW is still, sensor and compression noise; from MOVING_ABOVE it is moving), and where
// the picture has moved lately (r: 1 where it moved, fading by `fade` a frame where it holds
// still). The tiles' matte counts only there: a
// network made for people near the camera marks the odd blob on a close crop of a still floor,
// while the people small in a wide shot are, in a live picture, the ones that move. Also where
// someone was confirmed lately (a: 1 where the frame's own matte, two crops that agree, or a
// crop where the texel moves find someone; fading by confirmedFade a frame), so that a crop's
// finding counts on someone who stands still only as long as the network confirms them; and the
// crops' findings of this frame (b), which the next frame's crops are placed on, only where they
// can lead to someone confirmed: a small crop on a blob of still ground would hold itself open.
out vec4 fragColor;

uniform sampler2D mattes;          // r the frame's matte, g the crops' largest, b their second largest, a the tall crops' largest; row 0 at the top

uniform sampler2D pictureCrops;    // texel (0, b): picture b's crop (left, top, right, bottom), from the top left
uniform sampler2D previousState;   // rgb the picture of the last frame
uniform sampler2D previousMotion;  // as written by this pass
uniform float fade;          // the share of the last motion kept
uniform float confirmedFade;  // the share of the last confirmation kept
uniform float trialFade;      // the share of a tall crop's unconfirmed finding kept
uniform float freshHistory;  // 1 on the first frame of a history: nothing before it is read

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec4 found = texelFetch(mattes, texel, 0);
    // A fresh history is not read at all: its texels may hold anything.
    bool fresh = freshHistory > 0.0;
    vec3 picture = pictureTexel(texel, vec2(MATTE_WIDTH, MATTE_HEIGHT), vec4(0.0, 0.0, 1.0, 1.0));
    vec3 change = fresh ? vec3(0.0) : abs(picture - texelFetch(previousState, texel, 0).rgb);
    float moving = smoothstep(STILL_BELOW, MOVING_ABOVE, max(change.r, max(change.g, change.b)));
    vec4 previous = fresh ? vec4(0.0) : texelFetch(previousMotion, texel, 0);
    // Two crops that agree confirm someone where the picture moved within the last few seconds,
    // keep someone confirmed lately confirmed, and on a picture that has long held still confirm
    // someone anew only where one of them is a tall crop on a person: the network marks the same
    // blob on a small crop of the ground in every view of it.
    float movedLately = max(moving, fade * previous.r);
    bool agreed = found.b >= 0.5 && (found.a >= 0.5 || previous.a >= 0.5 || movedLately > AGREED_WHERE_MOVED_ABOVE);
    // Or within about a person's width, every fourth texel, in the last frame.
    if (!fresh && found.b >= 0.5 && !agreed)
        for (int y = -AGREED_WITHIN; y <= AGREED_WITHIN && !agreed; y += 4)
            for (int x = -AGREED_WITHIN; x <= AGREED_WITHIN && !agreed; x += 4)
                agreed = texelNear(previousMotion, texel, ivec2(x, y)).r > AGREED_WHERE_MOVED_ABOVE;
    bool confirmed = found.r >= 0.5 || agreed || (found.g >= 0.5 && moving >= 0.5);
    // What a tall crop finds joined to where someone was confirmed takes that confirmation on:
    // a part of someone confirmed spreads, frame by frame, through what the crop finds of them.
    float joined = previous.a;
    if (!fresh && found.a >= 0.5)
        for (int y = -CONFIRMED_REACH; y <= CONFIRMED_REACH; ++y)
            for (int x = -CONFIRMED_REACH; x <= CONFIRMED_REACH; ++x)
                joined = max(joined, texelNear(previousMotion, texel, ivec2(x, y)).a);
    // The crops' finding counts where it can lead to someone confirmed. A tall crop's finding
    // alone is on trial: it fades by trialFade a frame unless confirmed, and the place it failed
    // on is left alone (the fading kept below SOMEONE_FROM) until it fades below RETRY_BELOW; the
    // visiting crop's finding counts elsewhere, so that someone new is still found.
    vec4 visit = texelFetch(pictureCrops, ivec2(0, VISITING_SLOT), 0);
    vec2 at = gl_FragCoord.xy / vec2(MATTE_WIDTH, MATTE_HEIGHT);
    bool visited = all(greaterThanEqual(at, visit.xy)) && all(lessThan(at, visit.zw));
    bool canConfirm = confirmed || (found.a >= 0.5 && found.b >= 0.5) || previous.a >= 0.5
        || movedLately > AGREED_WHERE_MOVED_ABOVE;
    // Where the picture moved lately within about a person's width, as for two crops that agree.
    if (!fresh && found.g >= SOMEONE_FROM && !canConfirm)
        for (int y = -AGREED_WITHIN; y <= AGREED_WITHIN && !canConfirm; y += 4)
            for (int x = -AGREED_WITHIN; x <= AGREED_WITHIN && !canConfirm; x += 4)
                canConfirm = texelNear(previousMotion, texel, ivec2(x, y)).r > AGREED_WHERE_MOVED_ABOVE;
    float trial = trialFade * previous.b;
    float finding = previous.b < SOMEONE_FROM ? trial : 0.0;
    if (canConfirm || (visited && previous.b < RETRY_BELOW))
        finding = found.g;
    else if (found.a >= 0.5)
        finding = min(found.g, trial);
    fragColor = vec4(movedLately, moving, finding, max(confirmed ? 1.0 : 0.0, confirmedFade * joined));
}
