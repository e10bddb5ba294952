// Framework entry point around the effect: moves the coordinate the effect sees with the
// body's spring displacement, runs the effect, then applies the studio look and the motion
// reveal to its colour, and last the effect's final mix with the host's undisplaced input.
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;

#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 D;
        if (fxInertiaPre > 0.5) {
            D = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            // Golden-angle spiral of nine taps, circular on screen, centre weighted twice,
            // so the whole picture moves as one piece rather than warping per texel.
            float aspYX = resolution.y / max(resolution.x, 1.0);
            vec2 sum = 2.0 * inertiaD(uv0);
            for (int k = 1; k < 9; k++) {
                float an = 2.39996 * float(k);
                float rr = 0.04 * sqrt(float(k) / 8.0);
                sum += inertiaD(uv0 + vec2(cos(an) * rr * aspYX, sin(an) * rr));
            }
            D = sum / 10.0;
        }
        float dl = length(D);
        if (dl > 0.02)
            D *= 0.02 / dl;
        // Fade out small displacements so a body at rest does not jitter.
        D *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - D * Inertia * maxUV;
    }
#endif

    fxEffectStraight = vec4(-1.0);
    fxMainQel();

#if FX_MAKE_3D
    if (Studio_3D > 0.001) {
        fragColor = make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7);
        fxEffectStraight = vec4(-1.0);  // the relit picture is the effect's picture now
    }
#endif

#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        // Confine the effect to what moves; Motion blends from everywhere to moving only.
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
        fxEffectStraight = vec4(-1.0);
    }
#endif

#if FX_FINAL_MIX
    // The effect's mix is the last word: at 0 the host's input itself, undisplaced, unlit and
    // not stabilised. At 1 the picture is left exactly as drawn.
    // The debris composite blends the picture as drawn, with its pieces, at the viewport's size.
    if (FX_MIX_AMOUNT < 1.0 && fxMixLater < 1.5) {
        vec4 e = fxEffectStraight;
        if (e.a < 0.0)
            e = vec4(fxStraight(fragColor), fragColor.a);
        if (fxMixLater > 0.5)
            fragColor = fxGuardedStraight(e);  // the output blit blends it with the input at full size
        else
            fragColor = fxBlendWithInput(texture(fxHostInput, clamp(uv0, 0.0, 1.0) * maxUV), e, FX_MIX_AMOUNT);
    }
#endif
}
