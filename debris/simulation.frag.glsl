#version 410 core
// One step of the debris simulation: one fragment per piece (x = piece index) of a 96 × 1
// target. The four state kinds are written by four passes of this program that read the
// same set with the same uniforms, so each recomputes the same update and keeps its part:
//   stage 0 -> (pos, vel)   stage 1 -> (life, grav, ang, spin)
//   stage 2 -> (size, sd, spawned, lifeS)   stage 3 -> (z, vz, tilt, tspd)
// Positions are canvas texture coordinates; x distances times `aspect` are canvas heights.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // this frame's effect image (debris canvas)
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D physTex;    // rg: body velocity
uniform sampler2D fieldTex;   // mask field: r mask, g small blur, b large blur
uniform sampler2D motionTex;  // r: motion

uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mFloor;
uniform float mCollide;

uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;

float h21(float a, float b)
{
    vec2 p = fract(vec2(a, b) * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

// Slope of the wide-blur mask: points from outside into the body.
vec2 bodySlope(vec2 q)
{
    const float d = 0.004;
    return vec2(texture(fieldTex, q + vec2(d, 0.0)).b - texture(fieldTex, q - vec2(d, 0.0)).b,
                texture(fieldTex, q + vec2(0.0, d)).b - texture(fieldTex, q - vec2(0.0, d)).b);
}

void main()
{
    int index = int(gl_FragCoord.x);
    float i = float(index);
    ivec2 texel = ivec2(index, 0);
    vec4 S0 = texelFetch(s0Tex, texel, 0);
    vec4 S1 = texelFetch(s1Tex, texel, 0);
    vec4 S2 = texelFetch(s2Tex, texel, 0);
    vec4 S3 = texelFetch(s3Tex, texel, 0);

    vec2 pos = S0.xy;
    vec2 vel = S0.zw;
    float life = S1.x;
    float grav = S1.y;
    float ang = S1.z;
    float spin = S1.w;
    float size = S2.x;
    float sd = S2.y;
    float spawned = 0.0;
    float storedLifeS = S2.w;
    float lifeS = S2.w > 0.1 ? S2.w : 1.0;
    float z = S3.x;
    float vz = S3.y;
    float tilt = S3.z;
    float tspd = S3.w;

    if (life > 0.0) {
        // Drag: bigger pieces are heavier and fall faster.
        float sizeMid = 0.5 * (mSizeMin + mSizeMax);
        float tau = mTau * clamp(size / max(sizeMid, 0.0001), 0.35, 2.8);
        float k = exp(-dt / tau);
        vec2 gv = vec2(0.0, -grav * tau);
        vec2 vStart = vel;
        vel = gv + (vStart - gv) * k;
        vel += vec2(h21(i, seed) - 0.5, h21(seed, i + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;
        // Exact solution of the drag equation from vStart; this frame's buffeting shows next frame.
        pos += gv * dt + (vStart - gv) * tau * (1.0 - k);

        // Body collision, once the piece has left its birth place and while it is near the body plane.
        float age = (1.0 - life) * mLife;
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
            vec4 F = texture(fieldTex, pos);
            if (F.r > 0.5) {
                vec2 g = bodySlope(pos);
                vec2 gP = vec2(g.x / aspect, g.y);
                if (length(gP) > 0.000001) {
                    vec2 n = -gP / length(gP);
                    vec2 vP = vec2(vel.x * aspect, vel.y);
                    vec2 bP = texture(physTex, pos).rg * 1.6;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot(vr, n);
                    if (vn < 0.0) {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * (1.0 - fr);
                        spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
                        tspd += abs(vn) * 6.0 * fr;
                        vec2 v = bP + vr;
                        vel = vec2(v.x / aspect, v.y);
                    }
                    float pen = max((F.g - 0.5) * 0.03, 0.0) + 0.004;
                    pos += vec2(n.x / aspect, n.y) * pen * mCollide;
                }
            }
        }

        // Floor.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float fy = 0.03 + size * 0.5;
            if (pos.y < fy) {
                pos.y = fy;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06)
                        vel.y = 0.0;  // settled
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tspd *= 0.3;
                }
                vel.x *= exp(-dt * 6.0 * mFric);
                tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);  // lies down flat
            }
        }

        // Side walls.
        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        vz *= k;
        z = clamp(z + vz * dt, -1.1, 3.0);
        ang += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tspd * dt;
        tspd *= exp(-dt / 2.0);

        life -= dt / (mLife * lifeS);
        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35)
            life = 0.0;
    } else if (h21(i, seed) < min(amount * 0.6 * mSpawn, 0.95)) {
        // Birth: the first of up to 24 candidate points on the moving outline of the body.
        for (int candidate = 0; candidate < 24; ++candidate) {
            float k = float(candidate);
            vec2 c = vec2(h21(i * 1.37 + k, seed * 1.1), h21(k * 2.11 + i, seed * 1.7 + 3.0));
            vec2 bv = texture(physTex, c).rg * 1.6;
            float spd = length(vec2(bv.x * aspect, bv.y));
            float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
            float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
            if (edge < 0.35 || mot < 0.3 || texture(fxTex, c).a < 0.6)
                continue;
            vec2 gn = bodySlope(c);
            vec2 nout = length(gn) > 0.00001 ? -gn / length(gn) : vec2(0.0);
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip)
                continue;
            if (drip && h21(i + 3.0, seed * 2.3) > 0.25)
                continue;

            vec4 hh = vec4(h21(i, seed + 7.0), h21(i + 9.0, seed), h21(seed, i * 3.0), h21(seed * 0.7, i + 11.0));
            float strong = smoothstep(0.15, 1.2, spd);
            pos = c;
            z = 0.0;
            life = 1.0;
            ang = 0.0;
            tilt = 0.0;
            vec2 inherited = bv * mInherit * inertia;
            if (drip) {
                vel = vec2(0.0, -0.05);
                vz = 0.0;
            } else {
                vel = inherited + nout * mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong) * vec2(1.0 / aspect, 1.0) * inertia
                    + (hh.xy - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
                // Some fly towards the camera, some away.
                vz = (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
            }
            grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
            spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tspd = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

            float sMid = 0.5 * (mSizeMin + mSizeMax);
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
            size *= exp((hh.w - 0.5) * 1.9);
            size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);
            if (!drip) {
                // Light pieces are flung harder, heavy ones lag.
                float massK = clamp(size / max(sMid, 0.0001), 0.4, 2.5);
                vel = (vel - inherited) / sqrt(massK) + inherited * (0.7 + 0.6 * fract(hh.y * 5.3));
            }
            storedLifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
            sd = hh.x * 97.0;
            spawned = 1.0;
            break;
        }
    }

    // A piece that stays dead keeps its stored values as they were.
    if (stage < 0.5)
        fragColor = vec4(pos, vel);
    else if (stage < 1.5)
        fragColor = vec4(max(life, 0.0), grav, ang, spin);
    else if (stage < 2.5)
        fragColor = vec4(size, sd, spawned, storedLifeS);
    else
        fragColor = vec4(z, vz, tilt, tspd);
}
