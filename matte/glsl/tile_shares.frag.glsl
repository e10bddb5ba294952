// How much of each picture of the batch the network calls a person (its matte at 0.5 or more),
// in two steps: with ROWS, the share of each row of the stacked mattes (one fragment a row);
// without, the mean of a picture's rows (one fragment a picture).
out vec4 fragColor;

uniform sampler2D source;  // ROWS: the network's mattes (r); else the rows' shares (r)

void main()
{
    int row = int(gl_FragCoord.y);
    float sum = 0.0;
#if ROWS
    for (int x = 0; x < MATTE_WIDTH; ++x)
        sum += step(0.5, texelFetch(source, ivec2(x, row), 0).r);
    fragColor = vec4(sum / float(MATTE_WIDTH), 0.0, 0.0, 0.0);
#else
    for (int y = 0; y < MATTE_HEIGHT; ++y)
        sum += texelFetch(source, ivec2(0, row * MATTE_HEIGHT + y), 0).r;
    fragColor = vec4(sum / float(MATTE_HEIGHT), 0.0, 0.0, 0.0);
#endif
}
