#version 410 core
// The spring the picture hangs on, one per body: its state (the picture's velocity and the
// displacement) and the body velocity that moves its anchor are taken over a disc of 20 field
// texels, so they change slowly across the field. This pass works them out on a grid a quarter
// of the field's size; the physics pass reads them back interpolated.
in vec2 uv;
out vec4 springOut;  // (picture velocity, displacement)

uniform sampler2D fieldTex;  // current mask field: the soft mask in g weighs the samples
uniform sampler2D physTex;   // previous physics field: (body velocity, displacement)
uniform sampler2D physVTex;  // previous velocity field: picture velocity in rg
uniform vec2 fieldTexel;     // one texel of the field, not of this grid
uniform float dt;            // seconds, never below 1/240
uniform float inertia;

void main()
{
    // Flow differs from texel to texel by several times the body's speed (limbs, the window's
    // aperture, the key's noise), and springs pushed texel by texel would tear the picture
    // apart: last step's state is taken over the disc, body samples weighing most.
    const int kDiscSamples = 32;
    vec4 discPhysics = vec4(0.0);
    vec2 discPictureVelocity = vec2(0.0);
    float discWeights = 0.0;
    for (int k = 0; k < kDiscSamples; ++k) {
        float an = 2.39996 * float(k);
        vec2 q = uv + vec2(cos(an), sin(an)) * (20.0 * sqrt((float(k) + 0.5) / float(kDiscSamples))) * fieldTexel;
        float wd = 0.02 + texture(fieldTex, q).g;
        discPhysics += texture(physTex, q) * wd;
        discPictureVelocity += texture(physVTex, q).rg * wd;
        discWeights += wd;
    }
    discPhysics /= discWeights;
    discPictureVelocity /= discWeights;

    // The spring's anchor moves at 3 × Inertia × the body's velocity: the push of the body's
    // acceleration, integrated once.
    vec2 anchor = discPhysics.rg * 3.0 * inertia;

    // About 1.6 Hz, damping ratio 0.35 for a visible overshoot. The displacement moves at the
    // picture's velocity less the anchor's.
    const float stiffness = 101.0;
    float damping = 2.0 * 0.35 * sqrt(stiffness);
    vec2 pv = discPictureVelocity + (-stiffness * discPhysics.ba - damping * (discPictureVelocity - anchor)) * dt;
    vec2 D = clamp(discPhysics.ba + (pv - anchor) * dt, -0.08, 0.08);
    springOut = vec4(pv, D);
}
