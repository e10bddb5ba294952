// Papertwine: the subject in its own colours over a paper collage of grain, a photocopy
// of the input, torn coloured shapes, a white cut-out border and a drop shadow.

// ---------------------------------------------------------------- IMAG helpers
// Per-pixel start of every effect of this family: picture coordinate uv, aspect-space
// position P, input colour premultiplied (s4) and straight (s), its alpha a and luma L.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = a > 1e-4 ? s4.rgb / a : vec3(0.0); float L = luma(s);

// Layout clock: steps r times per second.
float tick(float r) { return floor(time * r); }

// Common ending: optional relighting, then the effect's picture as the framework takes it
// (which blends it with the input by Mix after its own finishing steps).
vec4 finish(vec3 col, float alpha, vec2 uv)
{
    return fxEffectResult(clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0), clamp(alpha, 0.0, 1.0));
}
// ---------------------------------------------------------------- end IMAG helpers

// Outline at which the border's two edges meet at 0.46, and a threshold above any wide mask.
const float kOutlineHardEdge = 0.04 / 0.22;
const float kNoBorder = 1.01;

// Colours of the four torn paper shapes, in drawing order.
const vec3 kShapeColour[4] = vec3[4](vec3(1.0, 0.55, 0.75), vec3(0.55, 0.85, 0.5),
                                     vec3(0.95, 0.9, 0.75), vec3(0.55, 0.35, 0.8));

void main()
{
    SETUP

    float m = maskAt(uv);   // full-resolution subject mask
    vec4 F = field(uv);     // low-resolution mask field; b is the wide, inflated body
    float t = tick(Rate);

    // Paper fibre: value noise stretched along y.
    float fib = fbm2(P * vec2(120.0, 30.0));

    // Photocopy: a noisy threshold of the input's luma.
    float xv = smoothstep(0.5 - 0.3 * Xerox, 0.5 + 0.1 * Xerox,
                          L + (fbm2(300.0 * P) - 0.5) * 0.25 * Xerox);

    vec3 paper = vec3(0.93, 0.91, 0.86) * (0.92 + 0.12 * fib * Paper);
    vec3 grey = vec3(mix(L, xv, Xerox));
    // The photocopy shows where the input is opaque, blank paper where it is transparent.
    vec3 bg = mix(paper, grey * (0.9 + 0.15 * fib * Paper), smoothstep(0.3, 0.7, a));

    // Torn paper shapes; Shapes is the hash threshold that lets each one appear.
    float shp = 0.0;
    // None at 0, even the shape whose hash is exactly 0: the whole loop goes, also from a
    // program compiled with "Shapes" fixed at 0.
    for (int i = 0; i < (Shapes > 0.0 ? 4 : 0); i++) {
        vec3 h = hash32(vec2(float(i), 0.37 * t));
        if (h.x > Shapes)
            continue;
        vec2 c = vec2((0.15 + 0.7 * h.y) * ASPECT(), 0.2 + 0.6 * h.z);
        vec2 hs = vec2(0.12 + 0.12 * h.x, 0.08 + 0.1 * h.y);
        vec2 q = rot2((h.z - 0.5) * 0.6) * (P - c);
        vec2 dd = abs(q) - hs + (fbm2(40.0 * q + float(i)) - 0.5) * 0.012;
        float inside = max(dd.x, dd.y) <= 0.0 ? 1.0 : 0.0;
        bg = mix(bg, kShapeColour[i] * (0.85 + 0.2 * fib), 0.9 * inside);
        shp = max(shp, 0.9 * inside);
    }

    // Shadow of the subject on the paper, cast down and to the right.
    float sh = smoothstep(0.2, 0.45, field(vec2(uv.x - 0.008, uv.y + 0.012)).b) * (1.0 - m);
    bg *= 1.0 - 0.45 * sh;

    // White cut-out border around the subject, out to where the wide mask falls through 0.46
    // and fading further out as Outline grows. Below kOutlineHardEdge the edges would cross:
    // there the border ends in a hard edge that closes in on the subject instead, from beyond
    // the wide mask's top (no border at 0) down to 0.46. The wide mask is high only close to
    // the subject, so the edge moves by the square root for the border to grow from the start.
    float olLow = 0.5 - 0.22 * Outline;
    float olHigh = 0.46;
    if (olLow > olHigh) {
        olLow = mix(kNoBorder, olHigh, sqrt(Outline / kOutlineHardEdge));
        olHigh = olLow;
    }
    float ol = smoothstep(olLow, olHigh, F.b) * (1.0 - m);
    vec3 col = mix(bg, vec3(1.0), ol);

    // The subject itself, slightly brightened.
    col = mix(col, 1.05 * s, m);

    float alpha = max(max(m, ol), max(shp, Background));
    fragColor = finish(col, alpha, uv);
}
