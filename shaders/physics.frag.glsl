#version 410 core
// Physics field, both outputs in one run from the same previous state:
//   velocityOut (attachment 0): (picture velocity, soft mask, luma)
//   physicsOut  (attachment 1): (body velocity, spring displacement)
// Body velocity comes from Lucas-Kanade flow on the mask signal. The picture hangs on the
// body by a damped spring, one per body rather than per texel, worked out by the body passes
// on a grid of cells and read here interpolated.
in vec2 uv;
layout(location = 0) out vec4 velocityOut;
layout(location = 1) out vec4 physicsOut;

uniform sampler2D fieldTex;   // current mask field
uniform sampler2D physTex;    // previous physics field
uniform sampler2D flowTex;    // flow gradients: (d/dx, d/dy, signal, last signal), padded
uniform sampler2D springTex;  // the body passes: (picture velocity, displacement) per cell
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

    // The spring, one per body, from the body passes; with "Inertia" 0 it rests at zero and
    // those passes do not run.
    vec4 spring = inertia > 0.0 ? texture(springTex, uv) : vec4(0.0);
    vec2 pv = spring.rg;
    vec2 D = spring.ba;

    velocityOut = vec4(pv * warm, F.g, F.a);
    physicsOut = vec4(vel, D * warm);
}
