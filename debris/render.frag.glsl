#version 410 core
// The debris composite: for every output pixel, the effect image with the pieces that can
// reach it, each a lit, textured shape of the material's kind, laid behind or in front of the
// subject by its depth. The pixel's screen tile names those pieces (bins.frag.glsl); they are
// visited in increasing index order, so the layers stack as if all 96 were looped over. Drawn
// only on tiles that hold pieces (tiles.vert.glsl), over empty_tiles.frag.glsl's picture.
// Writes premultiplied colour, every channel clamped to alpha.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // effect image (debris canvas), magnified to the viewport
uniform sampler2D atlasTex;
uniform sampler2D pieceTex;   // per-piece values (pieces.frag.glsl)
uniform usampler2D binTex;    // per-tile piece sets, shadow casters in the top row (bins.frag.glsl)
uniform vec2 tilesPerUv;      // output size in tiles: tile = floor(uv × tilesPerUv)

uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float effectMix;      // at full scale the effect's final mix: the pieces fade with it, 0 leaves the effect image
// The shape kind is fixed when the program is compiled (debrisShapeProgramText): a run-time
// kind made CPU rasterisers run every kind's code for every piece.
const int mShape = DEBRIS_SHAPE;

const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);    // key light
const vec3 kView = vec3(0.0, 0.0, 1.0);

float h21(float a, float b)
{
    vec2 p = fract(vec2(a, b) * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

// Un-premultiplies, with a default where there is no coverage.
vec3 unpm(vec4 c, vec3 d) { return c.a > 0.001 ? c.rgb / c.a : d; }

// atan defined everywhere, the same on every platform.
float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

vec4 atlasAt(vec2 tile, vec2 a) { return texture(atlasTex, (tile + a) / vec2(12.0, 8.0)); }

float specular(vec3 n, float power) { return pow(max(dot(reflect(-Lk, n), kView), 0.0), power); }

void main()
{
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec4 front = vec4(0.0);
    vec4 back = vec4(0.0);
    float floorShadow = 0.0;
    vec3 glowF = vec3(0.0);
    vec3 glowB = vec3(0.0);
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;

    ivec2 binSize = textureSize(binTex, 0);
    ivec2 screenTile = min(ivec2(uv * tilesPerUv), binSize - ivec2(1, 2));
    uvec3 left = texelFetch(binTex, screenTile, 0).xyz;

    // Contact shadow on the floor, for every living piece near it: the darkest one counts, so
    // the casters are visited apart from the pieces that reach the pixel.
    uvec3 casters = uv.y < 0.08 ? texelFetch(binTex, ivec2(0, binSize.y - 1), 0).xyz : uvec3(0u);
    while (casters != uvec3(0u)) {
        int word = casters.x != 0u ? 0 : (casters.y != 0u ? 1 : 2);
        uint bits = casters[word];
        int i = word * 32 + findLSB(bits);
        casters[word] = bits & (bits - 1u);
        vec4 placement = texelFetch(pieceTex, ivec2(i, 0), 0);
        float sz0 = texelFetch(pieceTex, ivec2(i, 1), 0).z;
        float life = texelFetch(pieceTex, ivec2(i, 2), 0).x;
        float hgt = placement.w;
        vec2 sp = vec2(P.x - placement.x, (P.y - 0.03) * 5.0);
        float alive = step(0.001, life);
        floorShadow = max(floorShadow, exp(-dot(sp, sp) / max(sz0 * sz0 * 2.0, 1e-6))
                                           * exp(-max(hgt, 0.0) * 12.0) * alive * 0.5);
    }
    // The light around this pixel and the floor's light below it, the same for every piece: read
    // once, and only in tiles that pieces reach (the others get the effect image alone).
    vec3 env = vec3(0.0);
    vec4 floorTexel = vec4(0.0);
    if (left != uvec3(0u)) {
        vec4 envS = texture(fxTex, uv + vec2(0.05 / aspect, 0.0)) + texture(fxTex, uv - vec2(0.05 / aspect, 0.0))
                  + texture(fxTex, uv + vec2(0.0, 0.05)) + texture(fxTex, uv - vec2(0.0, 0.05));
        env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
        floorTexel = texture(fxTex, vec2(uv.x, 0.04));
    }
    vec3 floorLight = unpm(floorTexel, env);

    while (left != uvec3(0u)) {
        // Lowest set bit first: increasing piece index.
        int word = left.x != 0u ? 0 : (left.y != 0u ? 1 : 2);
        uint bits = left[word];
        int i = word * 32 + findLSB(bits);
        left[word] = bits & (bits - 1u);
        float fi = float(i);

        vec4 placement = texelFetch(pieceTex, ivec2(i, 0), 0);
        vec4 motion = texelFetch(pieceTex, ivec2(i, 1), 0);
        vec4 aging = texelFetch(pieceTex, ivec2(i, 2), 0);
        vec4 pose = texelFetch(pieceTex, ivec2(i, 3), 0);
        vec2 cp = placement.xy;
        float ext = placement.z;
        float hgt = placement.w;
        vec2 vP = motion.xy;
        float sz0 = motion.z;
        float spd = motion.w;
        float life = aging.x;
        vec2 dp0 = P - cp;

        if (dot(dp0, dp0) > ext * ext)
            continue;

        float age = (1.0 - life) * mLife;
        float ph = pose.z;
        float endB = 1.0 - smoothstep(0.0, 0.5, life);  // the last part of its life
        float sz = aging.y;
        vec2 dp = dp0 - vec2(aging.z, 0.0);  // flutter

        // One frame of shutter along the motion.
        float blurLen = aging.w;
        if (spd > 0.0001 && mShape != 3 && mShape != 6) {
            vec2 e = vP / spd;
            dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
        }
        if (mQuant > 0.5) {
            float q = max(sz, 0.004);
            dp = P - (floor(cp / q) + 0.5) * q;
        }

        float ang = pose.x;
        float tilt = pose.y;
        float ct = cos(tilt);
        float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);  // leaves stay mostly face-on
        float ca = cos(ang);
        float sa = sin(ang);
        vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
        vec2 lf = vec2(l.x / fore, l.y);

        vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
        float dif = abs(dot(n, Lk));
        float backside = ct < 0.0 ? 0.62 : 1.0;

        vec2 tile = vec2(float(i % 12), float(i / 12));
        vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
        const vec2 centre = vec2(0.5);
        float m = 0.0;
        float emissive = 0.0;
        float thick = 0.0;  // how much of the visible surface is the side face
        vec4 c;

        if (mShape == 0) {  // irregular chip
            float th = satan(lf.y, lf.x);
            float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
            float r = length(lf);
            m = 1.0 - smoothstep(rr - 0.06, rr, r);
            thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
            c = atlasAt(tile, tuv);
        } else if (mShape == 1) {  // cut polygon
            float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
            float th = satan(lf.y, lf.x) + ph;
            float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
            float r = length(lf);
            m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
            thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
            c = atlasAt(tile, tuv);
            c.rgb += 0.3 * thick * c.a;  // the cut edge catches light
        } else if (mShape == 2) {  // leaf
            float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
            m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * step(abs(lf.y), 1.0);
            thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
            c = atlasAt(tile, tuv);
            c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
            c.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * c.a;  // midrib
        } else if (mShape == 3) {  // drop
            vec2 e = spd > 0.0001 ? vP / spd : vec2(0.0, -1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
            float r = length(q);
            m = 1.0 - smoothstep(0.85, 1.0, r);
            vec3 body = unpm(atlasAt(tile, centre), vec3(0.6));
            vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - 0.81 * dot(q, q), 0.0)));
            float fr = pow(1.0 - nd.z, 3.0);
            vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
            col += vec3(1.0) * specular(nd, 50.0) * 1.6;
            c = vec4(col, 0.85 + 0.15 * fr);
            n = nd;
            dif = 1.0;
            backside = 1.0;
        } else if (mShape == 4) {  // gas cloud
            float rot = age * (0.6 + 0.4 * fract(ph));
            vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
            vec2 o2 = vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot)) * 0.4;
            float r = length(l);
            vec2 d1 = l - o1;
            vec2 d2 = l - o2;
            m = (exp(-2.2 * r * r) + 0.7 * exp(-3.0 * dot(d1, d1)) + 0.6 * exp(-3.5 * dot(d2, d2))) * 0.32;
            c = vec4(unpm(atlasAt(tile, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
            emissive = mAdditive;
        } else if (mShape == 5) {  // point of light
            float r = length(l);
            float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
            m = (exp(-14.0 * r * r)
                 + (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) + exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x)) * 0.5)
              * mix(1.0, tw, mTwinkle);
            c = vec4(mix(unpm(atlasAt(tile, centre), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
            emissive = 1.0;
        } else if (mShape == 6) {  // spark streak
            vec2 e = spd > 0.0001 ? vP / spd : vec2(0.0, 1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            float len = 1.0 + mStretch * spd * 14.0 + blurLen;
            float along = clamp(q.x / len, -1.0, 0.3);
            m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
            m *= mix(1.0, 0.7 + 0.3 * sin(30.0 * ptime + 7.0 * ph), mTwinkle);
            // White, then orange, then red as it cools.
            float cool = smoothstep(0.0, 1.0, age / max(mLife, 0.001));
            vec3 hot = mix(unpm(atlasAt(tile, centre), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
            c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
            emissive = 1.0;
        } else if (mShape == 7) {  // grain
            m = 1.0 - smoothstep(0.7, 1.0, length(l));
            c = vec4(unpm(atlasAt(tile, centre), vec3(0.7)) * (0.8 + 0.4 * h21(fi, 3.0)), 1.0);
        } else {  // pixel square, flickering 15 times a second
            if (h21(fi, floor(ptime * 15.0)) < 0.18)
                continue;
            vec2 lq = dp / sz;
            float edge = max(abs(lq.x), abs(lq.y));
            m = step(edge, 0.7);
            thick = step(0.55, edge) * 0.4;
            c = atlasAt(tile, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
        }

        if (emissive < 0.5 && mShape != 3) {
            vec3 alb = unpm(c, vec3(0.5));
            float nearFloor = exp(-max(hgt, 0.0) * 10.0);
            vec3 floorBounce = floorLight * 0.25 * nearFloor;
            vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
            col = mix(col, col * 0.55, thick);
            if (shiny)
                col += vec3(1.0) * specular(n, 40.0) * 0.8;
            c = vec4(min(col, vec3(1.0)) * c.a, c.a);
        }
        c.rgb *= 0.72 + 0.56 * fract(ph * 3.17);  // variety

        if (mShape == 4) {
            float grow = 1.0 + mExpand * (1.0 - life);
            m /= grow * grow;  // the same mass over a bigger area
        }
        if (mShape == 5)
            m += 0.18 / (1.0 + 10.0 * dot(l, l));  // halo

        // End of life: the piece melts into a soft blob and fades.
        float rb = length(lf);
        float blob = exp(-1.6 * rb * rb) * 0.85;
        m = mix(m, min(m, blob) + 0.35 * blob, endB) * (1.0 - 0.85 * endB);

        float dz = pose.w;
        m *= 1.0 - clamp(abs(dz) * 0.35, 0.0, 0.6) * 0.35;
        if (dz > 0.0)
            c.rgb *= 1.0 - clamp(dz * 0.18, 0.0, 0.45);
        m *= smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);

        if (m <= 0.001)
            continue;
        bool isFront = dz < -0.05;  // flying at the camera passes in front of the subject
        if (emissive > 0.0) {
            if (isFront)
                glowF += c.rgb * m * emissive;
            else
                glowB += c.rgb * m * emissive;
            c *= 1.0 - emissive;
        }
        c *= m;
        if (isFront)
            front = c + front * (1.0 - c.a);
        else
            back = c + back * (1.0 - c.a);
    }

    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind += vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);  // the effect image lies over the back layer
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
    if (effectMix < 1.0) {
        // What the empty tiles show: the effect image alone.
        float fa = clamp(f.a, 0.0, 1.0);
        fragColor = mix(vec4(clamp(f.rgb, vec3(0.0), vec3(fa)), fa), fragColor, effectMix);
    }
    if (inputShare > 0.0)
        fragColor = blendWithHostInput(fragColor, uv);  // input_mix.glsl
}
