#version 410 core
// The physics program as it was before the flow gradients were computed once per texel and
// both outputs written in one draw; kept as the oracle of the new passes. It ran twice per
// frame on the same previous state:
//   stage 0 -> velocity field: (picture velocity, soft mask, luma)
//   stage 1 -> physics field:  (body velocity, spring displacement)
// Body velocity comes from Lucas-Kanade flow on the mask signal. The spring was changed on
// purpose after the one-draw program replaced this one, the same way in both: pushed by each
// texel's own acceleration, it tore moving bodies apart; now one spring per body holds the
// picture to an anchor that moves with the body's velocity, the spring's state and the body
// velocity taken over a wide disc. The flow and the body velocity are as they were.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fieldTex;   // current mask field
uniform sampler2D physTex;    // previous physics field
uniform sampler2D physVTex;   // previous velocity field
uniform vec2 fieldTexel;
uniform float dt;             // seconds, never below 1/240
uniform float warm;
uniform float inertia;
uniform float stage;

// Tracked signal: soft mask with a little luminance for texture inside the body.
float sig(vec2 p)
{
    vec4 f = texture(fieldTex, p);
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 Pp = texture(physTex, uv);

    // Optical flow over a 5 x 5 window, 1.5 texels apart.
    float Sxx = 0.0, Sxy = 0.0, Syy = 0.0, Sxt = 0.0, Syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
            vec2 gq = vec2((sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0))) / (2.0 * e.x),
                           (sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) / (2.0 * e.y));
            // Last frame's signal is what stage 0 stored in the velocity field.
            vec4 v = texture(physVTex, q);
            float tq = (sig(q) - (0.75 * v.b + 0.25 * v.a)) / dt;
            float wq = exp(-float(i * i + j * j) * 0.25);
            Sxx += gq.x * gq.x * wq;
            Sxy += gq.x * gq.y * wq;
            Syy += gq.y * gq.y * wq;
            Sxt += gq.x * tq * wq;
            Syt += gq.y * tq * wq;
        }
    }
    float tr = Sxx + Syy;
    float lam = 0.02 * tr + 0.001;
    float det = (Sxx + lam) * (Syy + lam) - Sxy * Sxy;
    vec2 vn = -vec2((Syy + lam) * Sxt - Sxy * Syt, (Sxx + lam) * Syt - Sxy * Sxt) / max(det, 0.000001);
    vn = clamp(vn, -4.0, 4.0);
    // Keying and sensor noise must not count as motion.
    vn *= smoothstep(0.03, 0.09, length(vn));
    // Flow is trusted only where the signal has structure.
    float w = smoothstep(20.0, 200.0, tr) * warm;

    // Neighbour velocity on a ring; samples inside the body weigh more.
    vec2 nbr = vec2(0.0);
    float nbrWeights = 0.0;
    for (int k = 0; k < 8; ++k) {
        float ang = 6.28318530718 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(ang), sin(ang)) * e * 2.5;
        float wm = 0.3 + texture(fieldTex, q).g;
        nbr += texture(physTex, q).rg * wm;
        nbrWeights += wm;
    }
    nbr /= nbrWeights;

    // The body keeps its velocity longer than empty space does.
    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-dt * mix(4.0, 1.5, inside));
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, w * 0.6) * warm;

    // Last step's body velocity and spring over a disc of 20 texels, body samples weighing most.
    vec4 discPhysics = vec4(0.0);
    vec2 discPictureVelocity = vec2(0.0);
    float discWeights = 0.0;
    for (int k = 0; k < 32; ++k) {
        float an = 2.39996 * float(k);
        vec2 q = uv + vec2(cos(an), sin(an)) * (20.0 * sqrt((float(k) + 0.5) / 32.0)) * e;
        float wd = 0.02 + texture(fieldTex, q).g;
        discPhysics += texture(physTex, q) * wd;
        discPictureVelocity += texture(physVTex, q).rg * wd;
        discWeights += wd;
    }
    discPhysics /= discWeights;
    discPictureVelocity /= discWeights;
    vec2 anchor = discPhysics.rg * 3.0 * inertia;

    // Spring: about 1.6 Hz, damping ratio 0.35 for a visible overshoot.
    const float stiffness = 101.0;
    float damping = 2.0 * 0.35 * sqrt(stiffness);
    vec2 pv = discPictureVelocity + (-stiffness * discPhysics.ba - damping * (discPictureVelocity - anchor)) * dt;
    vec2 D = clamp(discPhysics.ba + (pv - anchor) * dt, -0.08, 0.08);

    if (stage < 0.5) {
        fragColor = vec4(pv * warm, F.g, F.a);
    } else {
        fragColor = vec4(vel, D * warm);
    }
}
