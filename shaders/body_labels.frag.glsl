#version 410 core
// Finds the bodies: cells of the body grid that touch (sideways or up and down) are one body,
// named by the smallest index among its cells. Each run takes the smallest name among the
// cell and its four neighbours and the names those names point to, so a name travels twice
// as far each run; a fixed number of runs settles every body the grid can hold.
out vec4 labelOut;  // r: the body's name (its first cell's index), -1 outside every body

uniform sampler2D cellsTex;   // body cells: a = 1 for a cell of a body
uniform sampler2D labelsTex;  // the previous run's names
uniform float firstRun;       // 1: start from the cells' own indices

float labelAt(ivec2 cell, ivec2 size)
{
    if (cell.x < 0 || cell.y < 0 || cell.x >= size.x || cell.y >= size.y)
        return -1.0;
    return texelFetch(labelsTex, cell, 0).r;
}

void main()
{
    ivec2 size = textureSize(cellsTex, 0);
    ivec2 cell = ivec2(gl_FragCoord.xy);
    bool body = texelFetch(cellsTex, cell, 0).a > 0.5;
    if (firstRun > 0.5) {
        labelOut = vec4(body ? float(cell.y * size.x + cell.x) : -1.0, 0.0, 0.0, 1.0);
        return;
    }
    float name = labelAt(cell, size);
    if (name >= 0.0) {
        const ivec2 steps[4] = ivec2[4](ivec2(1, 0), ivec2(-1, 0), ivec2(0, 1), ivec2(0, -1));
        float smallest = name;
        for (int k = -1; k < 4; ++k) {
            float n = k < 0 ? name : labelAt(cell + steps[max(k, 0)], size);
            if (n < 0.0)
                continue;
            int index = int(n);
            float pointed = texelFetch(labelsTex, ivec2(index % size.x, index / size.x), 0).r;
            smallest = min(smallest, min(n, pointed));
        }
        name = smallest;
    }
    labelOut = vec4(name, 0.0, 0.0, 1.0);
}
