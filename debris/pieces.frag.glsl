#version 410 core
// Everything about a piece that does not depend on the output pixel, once per frame, so that
// the binning and composite passes read it instead of recomputing it per pixel.
// Target 96 × 5, texel (i, row) for piece i:
//   row 0: projected centre cp.xy, reach ext (-1 for a dead piece), height above the floor
//   row 1: projected velocity vP.xy (canvas-height units), projected size sz0, speed |vP|
//   row 2: life, drawn size sz, flutter offset (x), motion-blur length
//   row 3: angle and tilt with flutter, phase, depth
//   row 4: the circle outside which the piece leaves no mark: centre, radius
// Rows 0 and 4 are what the binning pass reads.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;

uniform float lastDt;
uniform float aspect;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform float mFlutW;
uniform float mQuant;
uniform float mShape;  // the shape kind, a whole number

const float DCAM = 2.0;  // camera distance of the body plane

// The composite skips a piece wherever its coverage is 0.001 or less. Beyond these distances
// (in drawn sizes, around the drawn centre) the shape's own coverage and the end-of-life blob
// stay at or below 0.0005 each; the fades applied after them only lower it.
float shapeReach(int kind, float spd, float blurLen)
{
    if (kind == 0)
        return 0.94;  // chip: the outline's largest radius
    if (kind == 1)
        return 0.82;  // cut polygon
    if (kind == 2)
        return 1.085;  // leaf: half-width 0.42, half-length 1
    if (kind == 3)
        return 1.0 + mStretch * spd * 8.0 + blurLen;  // drop, stretched along its motion
    if (kind == 4)
        return 1.95;  // gas: three gaussian lobes, two of them off centre by 0.45 and 0.4
    if (kind == 5)
        return 6.05;  // point of light: its halo falls off slowest
    if (kind == 6) {
        float len = 1.0 + mStretch * spd * 14.0 + blurLen;  // spark streak
        return sqrt(len * len + 1.27);
    }
    if (kind == 7)
        return 1.0;  // grain
    return 0.99;  // pixel square, corner at 0.7 × sqrt(2)
}

float blobReach(float endB)
{
    float weight = 0.35 * 0.85 * endB * (1.0 - 0.85 * endB);
    return weight > 0.0005 ? sqrt(log(weight / 0.0005) / 1.6) : 0.0;
}

void main()
{
    ivec2 texel = ivec2(int(gl_FragCoord.x), 0);
    int row = int(gl_FragCoord.y);
    vec4 S0 = texelFetch(s0Tex, texel, 0);
    vec4 S1 = texelFetch(s1Tex, texel, 0);
    vec4 S2 = texelFetch(s2Tex, texel, 0);
    vec4 S3 = texelFetch(s3Tex, texel, 0);

    // Perspective around the frame centre: nearer is bigger.
    vec2 mid = vec2(aspect * 0.5, 0.5);
    float persp = DCAM / max(DCAM + S3.x, 0.35);
    vec2 cp = mid + (vec2(S0.x * aspect, S0.y) - mid) * persp;
    vec2 vP = vec2(S0.z * aspect, S0.w) * persp;
    float spd = length(vP);
    float sz0 = S2.x * persp;
    float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;

    float age = (1.0 - S1.x) * mLife;
    float ph = S2.y;
    float endB = 1.0 - smoothstep(0.0, 0.5, S1.x);  // the last part of its life
    float sz = sz0 * (1.0 + mExpand * (1.0 - S1.x)) * (1.0 + 0.35 * endB);
    float flutter = mFlutA / max(mFlutW, 0.001) * sin(mFlutW * age + ph) * persp;
    float blurLen = spd * lastDt * 0.5 / max(sz, 0.0001);  // one frame of shutter

    float ang = S1.z;
    float tilt = S3.z;
    if (mFlutW > 0.0) {
        ang += 0.7 * sin(mFlutW * age + ph * 1.3);
        tilt += 0.9 * sin(mFlutW * 0.7 * age + ph);
    }

    // Where the piece can leave a mark. Motion blur squeezes the shape along the motion, so it
    // reaches (1 + blur) times as far; pixel snapping moves the centre by up to half a cell.
    int kind = int(mShape + 0.5);
    float reach = max(shapeReach(kind, spd, blurLen), blobReach(endB));
    vec2 markCentre;
    float markReach;
    if (mQuant > 0.5) {
        markCentre = cp;
        markReach = reach * sz + 0.7072 * max(sz, 0.004);
    } else {
        markCentre = cp + vec2(flutter, 0.0);
        markReach = (kind != 3 && kind != 6 ? reach * (1.0 + blurLen) : reach) * sz;
    }

    if (row == 0)
        fragColor = vec4(cp, S1.x > 0.0 ? ext : -1.0, S0.y - 0.03);
    else if (row == 1)
        fragColor = vec4(vP, sz0, spd);
    else if (row == 2)
        fragColor = vec4(S1.x, sz, flutter, blurLen);
    else if (row == 3)
        fragColor = vec4(ang, tilt, ph, S3.x);
    else
        fragColor = vec4(markCentre, markReach * 1.01 + 1e-4, 0.0);
}
