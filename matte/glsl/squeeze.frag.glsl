// The mean over height and width of each channel (of the input as readInput gives it) and its
// activation, then STAGES (0 to 2) 1 × 1 convolution stages, each with its activation, then the
// pass's combine: a 1 × 1 tensor, one fragment per four output slices, one to each layer of its
// target (a squeeze pass's fragments each work out the whole mean, so the fewer the better),
// picture b of the batch in row b · rowsPerPicture(1). With a stage, each fragment keeps
// every channel of the stage before (at most 128).
layout(location = 0) out vec4 slice0;
layout(location = 1) out vec4 slice1;
layout(location = 2) out vec4 slice2;
layout(location = 3) out vec4 slice3;

const int kMaxSlices = 32;

uniform float firstBase;
uniform float firstBiasBase;
uniform float secondBase;
uniform float secondBiasBase;
// Never set, so 0: added to the loops' bounds so that the compiler cannot unroll them. Unrolled,
// the mean over every texel of every slice is thousands of reads, which llvmpipe takes seconds
// to turn into machine code at the pass's first draw; rolled, a pass costs a little more.
uniform int rolledLoops;

vec4 meanOf(int slice)
{
    vec4 sum = vec4(0.0);
    for (int y = 0; y < IN_HEIGHT + rolledLoops; ++y) {
        vec4 row = vec4(0.0);
        for (int x = 0; x < IN_WIDTH + rolledLoops; ++x)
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
    for (int s = 0; s < count + rolledLoops; ++s, w += 4)
        sum += pointwiseTerm(w, values[s]);
    return sum;
}

void main()
{
    // Output slices 4·group to 4·group + 3; those past the last are zero, and read the last's
    // weights meanwhile (which lie inside the pass's window).
    int first = 4 * int(gl_FragCoord.x);
    matteBatch = int(gl_FragCoord.y) / rowsPerPicture(1);
    vec4 result[4];
#if STAGES == 0
    for (int j = 0; j < 4; ++j)
        result[j] = finish(meanOf(min(first + j, OUT_SLICES - 1)), ivec3(0, 0, first + j));
#else
    vec4 means[kMaxSlices];
    for (int s = 0; s < IN_SLICES + rolledLoops; ++s)
        means[s] = meanOf(s);
#if STAGES == 2
    vec4 hidden[kMaxSlices];
    for (int s = 0; s < FIRST_SLICES + rolledLoops; ++s)
        hidden[s] = activate(stage(firstBase, firstBiasBase, means, IN_SLICES, s), STAGE1_ACTIVATION);
#endif
    for (int j = 0; j < 4; ++j) {
        int slice = min(first + j, OUT_SLICES - 1);
#if STAGES == 1
        vec4 v = activate(stage(firstBase, firstBiasBase, means, IN_SLICES, slice), STAGE1_ACTIVATION);
#else
        vec4 v = activate(stage(secondBase, secondBiasBase, hidden, FIRST_SLICES, slice), STAGE2_ACTIVATION);
#endif
        result[j] = finish(v, ivec3(0, 0, first + j));
    }
#endif
    slice0 = result[0];
    slice1 = first + 1 < OUT_SLICES ? result[1] : vec4(0.0);
    slice2 = first + 2 < OUT_SLICES ? result[2] : vec4(0.0);
    slice3 = first + 3 < OUT_SLICES ? result[3] : vec4(0.0);
}
