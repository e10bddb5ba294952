#version 410 core
// Physics field, both outputs in one run from the same previous state:
//   velocityOut (attachment 0): (picture velocity, soft mask, luma)
//   physicsOut  (attachment 1): (body velocity, spring displacement)
// Body velocity comes from Lucas-Kanade flow on the mask signal. The picture hangs on the
// body by a damped spring, one per body rather than per texel: the spring's state and the
// body velocity that moves its anchor are taken over a wide disc around each texel.
in vec2 uv;
layout(location = 0) out vec4 velocityOut;
layout(location = 1) out vec4 physicsOut;

uniform sampler2D fieldTex;   // current mask field
uniform sampler2D physTex;    // previous physics field
uniform sampler2D physVTex;   // previous velocity field
uniform sampler2D flowTex;    // flow gradients: (d/dx, d/dy, signal, last signal), padded
uniform vec2 fieldTexel;
uniform float flowPad;        // texels of flowTex beyond each edge of the field
uniform float dt;             // seconds, never below 1/240
uniform float warm;
uniform float inertia;

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 Pp = texture(physTex, uv);

    // Optical flow over a 5 x 5 window, 1.5 texels apart, read from the gradient target:
    // the same place in its padded texel grid.
    vec2 flowSize = vec2(textureSize(flowTex, 0));
    vec2 flowUV = (uv / e + flowPad) / flowSize;
    vec2 flowStep = 1.5 / flowSize;
    float Sxx = 0.0, Sxy = 0.0, Syy = 0.0, Sxt = 0.0, Syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec4 g = texture(flowTex, flowUV + vec2(float(i), float(j)) * flowStep);
            vec2 gq = g.xy;
            float tq = (g.z - g.w) / dt;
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

    // Last step's body velocity and spring over a disc of 20 texels, body samples weighing most:
    // flow differs from texel to texel by several times the body's speed (limbs, the window's
    // aperture, the key's noise), and springs pushed texel by texel tear the picture apart.
    // With "Inertia" 0 nothing shows the spring, which then rests: the disc is not read at all
    // (a loop of no turns costs nothing even where both sides of a branch are run).
    const int kDiscSamples = 32;
    int discSamples = inertia > 0.0 ? kDiscSamples : 0;
    vec4 discPhysics = vec4(0.0);
    vec2 discPictureVelocity = vec2(0.0);
    float discWeights = 0.0;
    for (int k = 0; k < discSamples; ++k) {
        float an = 2.39996 * float(k);
        vec2 q = uv + vec2(cos(an), sin(an)) * (20.0 * sqrt((float(k) + 0.5) / float(kDiscSamples))) * e;
        float wd = 0.02 + texture(fieldTex, q).g;
        discPhysics += texture(physTex, q) * wd;
        discPictureVelocity += texture(physVTex, q).rg * wd;
        discWeights += wd;
    }
    if (discWeights > 0.0) {
        discPhysics /= discWeights;
        discPictureVelocity /= discWeights;
    }
    // The spring's anchor moves at 3 × Inertia × the body's velocity: the push of the body's
    // acceleration, integrated once.
    vec2 anchor = discPhysics.rg * 3.0 * inertia;

    // Spring: about 1.6 Hz, damping ratio 0.35 for a visible overshoot. Its state is the picture's
    // velocity and the displacement, which moves at the picture's velocity less the anchor's.
    const float stiffness = 101.0;
    float damping = 2.0 * 0.35 * sqrt(stiffness);
    vec2 pv = discPictureVelocity + (-stiffness * discPhysics.ba - damping * (discPictureVelocity - anchor)) * dt;
    vec2 D = clamp(discPhysics.ba + (pv - anchor) * dt, -0.08, 0.08);

    velocityOut = vec4(pv * warm, F.g, F.a);
    physicsOut = vec4(vel, D * warm);
}
