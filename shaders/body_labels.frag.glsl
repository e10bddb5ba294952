#version 410 core
// Finds the bodies: cells of the body grid that touch (sideways or up and down) are one body,
// named by the smallest index among its cells. Each run walks from the cell along its row and
// its column, up to kWalk cells each way while they are body, takes the smallest name met, and
// follows that name to the name its cell holds, twice; the first run starts from the cells' own
// indices. A few runs settle every body of an ordinary shape (a long comb may keep two names).
out vec4 labelOut;  // r: the body's name (its first cell's index), -1 outside every body

uniform sampler2D cellsTex;   // body cells: a = 1 for a cell of a body
uniform sampler2D labelsTex;  // the previous run's names (not read by the first run)
uniform float firstRun;       // 1: start from the cells' own indices

const int kWalk = 8;

ivec2 cellSize;
bool first;

// A cell's name before this run; -1 outside the grid and outside every body.
float nameAt(ivec2 cell)
{
    if (cell.x < 0 || cell.y < 0 || cell.x >= cellSize.x || cell.y >= cellSize.y)
        return -1.0;
    if (first)
        return texelFetch(cellsTex, cell, 0).a > 0.5 ? float(cell.y * cellSize.x + cell.x) : -1.0;
    return texelFetch(labelsTex, cell, 0).r;
}

void main()
{
    cellSize = textureSize(cellsTex, 0);
    first = firstRun > 0.5;
    ivec2 cell = ivec2(gl_FragCoord.xy);
    float name = nameAt(cell);
    if (name >= 0.0) {
        const ivec2 steps[4] = ivec2[4](ivec2(1, 0), ivec2(-1, 0), ivec2(0, 1), ivec2(0, -1));
        for (int k = 0; k < 4; ++k) {
            ivec2 at = cell;
            for (int s = 0; s < kWalk; ++s) {
                at += steps[k];
                float n = nameAt(at);
                if (n < 0.0)
                    break;
                name = min(name, n);
            }
        }
        for (int chase = 0; chase < 2; ++chase) {
            int index = int(name);
            name = min(name, nameAt(ivec2(index % cellSize.x, index / cellSize.x)));
        }
    }
    labelOut = vec4(name, 0.0, 0.0, 1.0);
}
