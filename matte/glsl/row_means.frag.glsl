// The mean of each row of the input as readInput gives it, per channel: a height × 1 tensor, one
// fragment per row and slice, which the squeeze pass after it averages once more.
out vec4 fragColor;

void main()
{
    ivec3 e = outputElement();
    vec4 sum = vec4(0.0);
    for (int x = 0; x < IN_WIDTH; ++x)
        sum += readInput(IN_WIDTH, x, e.y, e.z);
    fragColor = sum / float(IN_WIDTH);
}
