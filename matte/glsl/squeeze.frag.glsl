// The mean over height and width of each channel (of the input as readInput gives it) and its
// activation, then STAGES (0 to 2) 1 × 1 convolution stages, each with its activation, then the
// pass's combine: a 1 × 1 tensor, one fragment per output slice. With a stage, each fragment
// keeps every channel of the stage before (at most 128).
out vec4 fragColor;

const int kMaxSlices = 32;

uniform float firstBase;
uniform float firstBiasBase;
uniform float secondBase;
uniform float secondBiasBase;

vec4 meanOf(int slice)
{
    vec4 sum = vec4(0.0);
    for (int y = 0; y < IN_HEIGHT; ++y) {
        vec4 row = vec4(0.0);
        for (int x = 0; x < IN_WIDTH; ++x)
            row += readInput(IN_WIDTH, x, y, slice);
        sum += row;
    }
    return activate(sum / float(IN_WIDTH * IN_HEIGHT), ACTIVATION);
}

// Output slice `slice` of a 1 × 1 convolution on `count` slices of `values`.
vec4 stage(float base, float biasBase, vec4 values[kMaxSlices], int count, int slice)
{
    vec4 sum = weightTexel(int(biasBase + 0.5) + slice);
    int w = int(base + 0.5) + slice * count * 4;
    for (int s = 0; s < count; ++s, w += 4)
        sum += pointwiseTerm(w, values[s]);
    return sum;
}

void main()
{
    ivec3 e = outputElement();
#if STAGES == 0
    vec4 v = meanOf(e.z);
#else
    vec4 means[kMaxSlices];
    for (int s = 0; s < IN_SLICES; ++s)
        means[s] = meanOf(s);
#if STAGES == 1
    vec4 v = activate(stage(firstBase, firstBiasBase, means, IN_SLICES, e.z), STAGE1_ACTIVATION);
#else
    vec4 hidden[kMaxSlices];
    for (int s = 0; s < FIRST_SLICES; ++s)
        hidden[s] = activate(stage(firstBase, firstBiasBase, means, IN_SLICES, s), STAGE1_ACTIVATION);
    vec4 v = activate(stage(secondBase, secondBiasBase, hidden, FIRST_SLICES, e.z), STAGE2_ACTIVATION);
#endif
#endif
    fragColor = finish(v, e);
}
