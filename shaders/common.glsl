// ---------------------------------------------------------------- QelFX common
// Shared vocabulary of every effect: input and field access, coordinates, hashing and
// noise, premultiplied-alpha helpers and a mask-driven 3D relighting.
// Coordinates: uv is 0..1 over the visible picture (origin bottom left, y up); P space is
// uv with x scaled by ASPECT(), so distances are the same along both axes.
// Every sampling helper clamps its position to 0..1 so no effect reads outside the picture
// (or the padding of a larger hardware texture).

uniform vec2 maxUV;             // visible part of the input texture: width/hwWidth, height/hwHeight
uniform sampler2D maskField;    // r mask, g soft mask, b wide mask (body height), a luma × alpha
uniform vec2 fieldTexel;        // one texel of the analysis fields
uniform float beatClock;        // host bars elapsed, fractional
uniform sampler2D motionField;  // r motion trail, g raw motion, b luma, a 1
uniform sampler2D physField;    // rg body velocity (uv/s), ba spring displacement (uv)

#define PI 3.14159265359
#define TAU 6.28318530718

// ---- field access

vec4 field(vec2 p)    { return texture(maskField, clamp(p, 0.0, 1.0)); }
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }

// Central difference of one mask-field channel in uv units; for the mask channels it
// points into the subject.
vec2 fieldGrad(vec2 p, int ch)
{
    vec2 e = 1.5 * fieldTexel;
    float dx = field(p + vec2(e.x, 0.0))[ch] - field(p - vec2(e.x, 0.0))[ch];
    float dy = field(p + vec2(0.0, e.y))[ch] - field(p - vec2(0.0, e.y))[ch];
    return vec2(dx / (2.0 * e.x), dy / (2.0 * e.y));
}

// ---- coordinates

float ASPECT()   { return resolution.x / max(resolution.y, 1.0); }
float PX()       { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }

// Counter-clockwise rotation by a radians when multiplied from the left.
mat2 rot2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// ---- input and colour

vec4 srcPM(vec2 p) { return texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV); }

// Straight colour of a premultiplied one: black where it is (almost) transparent.
vec3 fxStraight(vec4 pm) { return pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0); }

vec3 srcRGB(vec2 p) { return fxStraight(srcPM(p)); }

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// Subject mask at full resolution, following the Scope / Mask_Source choice.
float maskAt(vec2 p)
{
    vec4 c = srcPM(p);
    if (Scope < 0.5)
        return 1.0;
    int m = int(Mask_Source + 0.5);
    if (m == 2)
        return personMatteAt(personMatte, clamp(p, 0.0, 1.0), c.rgb);
    if (m == 1) {
        vec3 s = fxStraight(c);
        float k = smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s));
        return c.a < 1e-4 ? 0.0 : k;
    }
    return c.a;
}

vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0)
        return mix(a, b, t);
    if (t < 2.0)
        return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}

// Colour from a 0xRRGGBB literal; int so that plain hex literals need no suffix.
vec3 hex(int h)
{
    return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0;
}

vec4 outPM(vec3 c, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// Last guard before output. The exponent-bit test backs up isnan/isinf on compilers that
// assume finite math and fold those away.
vec4 safePM(vec4 c)
{
    bool bad = isnan(c.x) || isnan(c.y) || isnan(c.z) || isnan(c.w)
            || isinf(c.x) || isinf(c.y) || isinf(c.z) || isinf(c.w);
    uvec4 ex = floatBitsToUint(c) & uvec4(0x7F800000u);
    if (bad || any(equal(ex, uvec4(0x7F800000u))))
        return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}

// An effect's finished picture, from straight colour and coverage in 0..1. The framework
// keeps the straight colour for its final blend with the input, which must not lose the
// colour of pixels the effect leaves transparent.
vec4 fxEffectResult(vec3 col, float alpha)
{
    fxEffectStraight = vec4(col, alpha);
    return safePM(vec4(col * alpha, alpha));
}

// Straight colour and alpha blended with the input's, each by amount (0 the input), then
// premultiplied and guarded.
vec4 fxBlendWithInput(vec4 src, vec4 straight, float amount)
{
    vec3 orig = fxStraight(src);
    vec3 c = mix(orig, straight.rgb, amount);
    float aa = mix(src.a, straight.a, amount);
    return safePM(vec4(c * aa, aa));
}

// Straight colour and alpha kept for a blend done later, in 0..1; non-finite values become
// transparent black, as safePM would make them.
vec4 fxGuardedStraight(vec4 straight)
{
    uvec4 ex = floatBitsToUint(straight) & uvec4(0x7F800000u);
    if (any(isnan(straight)) || any(equal(ex, uvec4(0x7F800000u))))
        return vec4(0.0);
    return clamp(straight, 0.0, 1.0);
}

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// Lays a premultiplied overlay onto straight colour col with coverage alpha.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4)
        col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}

// ---- hashing (arithmetic, no lookup textures)

float hash11(float p)
{
    p = fract(0.1031 * p);
    p = p * (p + 33.33);
    p = p * (p + p);
    return fract(p);
}

float hash21(vec2 p)
{
    vec3 q = fract(p.xyx * 0.1031);
    q = q + dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q = q + dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}

vec3 hash32(vec2 p)
{
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q = q + dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// ---- noise

float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float h00 = hash21(i);
    float h10 = hash21(i + vec2(1.0, 0.0));
    float h01 = hash21(i + vec2(0.0, 1.0));
    float h11 = hash21(i + vec2(1.0, 1.0));
    return mix(mix(h00, h10, u.x), mix(h01, h11, u.x), u.y);
}

// 3D simplex noise, webgl-noise formulation (range about -1..1).
vec3 _m289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _perm(vec4 x) { return _m289(((x * 34.0) + 1.0) * x); }
vec4 _tis(vec4 r)  { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise(vec3 v)
{
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
    const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

    // First corner
    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);

    // Other corners
    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);
    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    // Permutations
    i = _m289(i);
    vec4 p = _perm(_perm(_perm(
                 i.z + vec4(0.0, i1.z, i2.z, 1.0))
               + i.y + vec4(0.0, i1.y, i2.y, 1.0))
               + i.x + vec4(0.0, i1.x, i2.x, 1.0));

    // Gradients: 7x7 points over a square, mapped onto an octahedron
    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;
    vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
    vec4 x_ = floor(j * ns.z);
    vec4 y_ = floor(j - 7.0 * x_);
    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs(x) - abs(y);
    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
    vec3 p0 = vec3(a0.xy, h.x);
    vec3 p1 = vec3(a0.zw, h.y);
    vec3 p2 = vec3(a1.xy, h.z);
    vec3 p3 = vec3(a1.zw, h.w);

    // Normalise gradients
    vec4 norm = _tis(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    // Mix final noise value
    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

// Five octaves of value noise, normalised by the amplitude sum to 0..1.
float fbm2(vec2 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int o = 0; o < 5; o++) {
        s += a * vnoise(p);
        p = rot2(0.5) * p * 2.03 + 11.7;
        a *= 0.5;
    }
    return s / 0.96875;
}

// Four octaves of simplex noise mapped to about 0..1.
float fbm3(vec3 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int o = 0; o < 4; o++) {
        s += a * snoise(p);
        p = 2.02 * p + vec3(5.1, 1.7, 9.3);
        a *= 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

// ---- 3D relighting ("Volume_3D")

// Straight colour relit as a rounded body. The terms are normalised so that a full, flat
// field gives back exactly col, and an empty field leaves col untouched.
// Slopes of the mask field two field texels either side of uv: the body (wide and soft mask),
// the luma relief (only inside the subject) and the mask edge. Shared by both relightings.
struct FieldSlopes {
    vec4 F;
    vec2 gB;
    vec2 gL;
    vec2 gM;
};

FieldSlopes fieldSlopes(vec2 uv)
{
    vec2 e = 2.0 * fieldTexel;
    vec4 F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));
    FieldSlopes s;
    s.F = F;
    s.gB = vec2(0.65 * Fx1.b + 0.35 * Fx1.g - 0.65 * Fx0.b - 0.35 * Fx0.g,
                0.65 * Fy1.b + 0.35 * Fy1.g - 0.65 * Fy0.b - 0.35 * Fy0.g);
    s.gL = F.r < 0.2 ? vec2(0.0) : vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a);
    s.gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
    return s;
}

vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001)
        return col;
    FieldSlopes slopes = fieldSlopes(uv);
    vec4 F = slopes.F;
    vec2 gB = slopes.gB;
    vec2 gL = slopes.gL;
    vec2 gM = slopes.gM;
    vec3 N = normalize(vec3(-(7.0 * gB + 1.2 * gM + 1.8 * gL), 1.0));

    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);

    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);

    vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + 0.55 * spc;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
    vec3 c = fxStraight(pm);
    return vec4(vol3D(c, uv, amt) * pm.a, pm.a);
}
// ---------------------------------------------------------------- end common

// ---- body motion from the physics field

vec2 bodyVel(vec2 p)  { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }

// Body velocity in P units per second.
vec2 bodyVelP(vec2 p)
{
    vec2 v = 1.6 * bodyVel(p);
    return vec2(v.x * ASPECT(), v.y);
}

// Spring displacement in P space, scaled by the Inertia parameter.
vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}

// ---- 3D studio conversion

// Premultiplied glossy tube along the level line cb of the wide mask, with lumpy noise
// so the rim does not look machined.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
    if (width <= 0.001)
        return vec4(0.0);
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + 0.2 * inset;

    vec2 pp = vec2(uv.x * ASPECT(), uv.y);
    float nz = (fbm2(7.0 * pp + vec2(0.0, 0.1 * time)) - 0.5) * lumpy * 1.2;

    float b = field(uv).b;
    float w = 1.0 - abs(b - cb) / hw + nz;
    if (w <= 0.0)
        return vec4(0.0);

    vec2 e = 1.5 * fieldTexel;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);

    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + vec2(0.6 * nz), 1.0));

    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);

    vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    return vec4(col * al, al);
}

// Premultiplied effect colour turned into a lit 3D object: relief from the mask field,
// key light that slides with the body's velocity, tube rim and drop shadow.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    FieldSlopes slopes = fieldSlopes(uv);
    vec4 F = slopes.F;
    vec3 N = normalize(vec3(-(7.5 * slopes.gB + 2.2 * slopes.gL) * relief, 1.0));

    vec3 c = fxStraight(fx);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    vec2 bv = 1.6 * bodyVel(uv);
    vec3 V = vec3(0.0, 0.0, 1.0);
    vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = normalize(Lk + V);
    float nh = max(dot(N, Hk), 0.0);
    float coat = pow(nh, 110.0);
    float broad = pow(nh, 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * 0.28 * df + 0.4) * ao
             + vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad)
             + mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    lit = 1.0 - exp(-1.7 * lit);
    lit = mix(vec3(luma(lit)), lit, 1.18);

    vec4 r = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

    // Where the effect is thin, tint the rim with the input just inside the body.
    vec2 g = fieldGrad(uv, 2);
    vec2 inw = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
    vec4 s4 = srcPM(uv + inw);
    vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));

    vec4 rim = rimTube3(uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    vec4 res = over(rim, r);

    float sh = 0.55 * smoothstep(0.05, 0.55, field(vec2(uv.x - 0.02, uv.y + 0.032)).b)
             + 0.35 * smoothstep(0.3, 0.6, field(vec2(uv.x - 0.004, uv.y + 0.006)).b);
    return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}
