// This frame's crops (CropPlacement.h), one fragment a picture of the batch: 0 the whole frame,
// 1 to TRACKING_SLOTS the crops on people, then the visiting crop. Every fragment works the
// whole placement out (a few hundred cells' worth) and writes its own slot. Crops are
// (left, top, right, bottom) in the frame's 0..1 from its top left; (0, 0, 0, 0) is empty.
out vec4 fragColor;

uniform sampler2D occupancy;      // the grid: r share, g top, b bottom, a mean x
uniform sampler2D previousCrops;  // the last frame's crops, texel (0, b)
uniform vec4 visit;               // the visiting crop of this frame (empty between visits)
uniform float freshStart;         // 1: no last frame to read

const int CELLS = GRID_COLUMNS * GRID_ROWS;
bool suppressed[CELLS];

vec4 cellAt(int i) { return texelFetch(occupancy, ivec2(i % GRID_COLUMNS, i / GRID_COLUMNS), 0); }

bool occupiedCell(int i) { return !suppressed[i] && cellAt(i).r >= OCCUPIED_SHARE; }

vec2 cellCentre(int i)
{
    return (vec2(ivec2(i % GRID_COLUMNS, i / GRID_COLUMNS)) + 0.5) / vec2(GRID_COLUMNS, GRID_ROWS);
}

bool inside(vec2 p, vec4 crop) { return all(greaterThanEqual(p, crop.xy)) && all(lessThan(p, crop.zw)); }

bool isEmpty(vec4 crop) { return crop.z <= crop.x; }

// A person's extent over a set of cells: (top, bottom, sum of share · x, sum of share).
vec4 addCell(vec4 person, int i)
{
    vec4 c = cellAt(i);
    return vec4(min(person.x, c.g), max(person.y, c.b), person.z + c.r * c.a, person.w + c.r);
}

// The crop in which that person fills PERSON_FILL of the height, as wide in the frame's share.
vec4 cropAround(vec4 person)
{
    float size = clamp((person.y - person.x) / PERSON_FILL, SMALLEST_CROP, LARGEST_CROP);
    vec2 centre = vec2(person.z / person.w, 0.5 * (person.x + person.y));
    vec2 low = clamp(centre - 0.5 * size, vec2(0.0), vec2(1.0 - size));
    return vec4(low, low + size);
}

// The kept crop unless the new one is well off it.
vec4 steadiedCrop(vec4 kept, vec4 wanted)
{
    float keptSize = kept.w - kept.y, wantedSize = wanted.w - wanted.y;
    vec2 off = abs(0.5 * (wanted.xy + wanted.zw) - 0.5 * (kept.xy + kept.zw));
    bool near = all(lessThanEqual(off, vec2(HYSTERESIS * keptSize)));
    bool sameSize = wantedSize <= keptSize * HYSTERESIS_SCALE && wantedSize * HYSTERESIS_SCALE >= keptSize;
    return near && sameSize ? kept : wanted;
}

void suppress(vec4 crop)
{
    for (int i = 0; i < CELLS; ++i)
        if (inside(cellCentre(i), crop))
            suppressed[i] = true;
}

void main()
{
    int slot = int(gl_FragCoord.y);
    if (slot == 0) {
        fragColor = vec4(0.0, 0.0, 1.0, 1.0);
        return;
    }
    if (slot > TRACKING_SLOTS) {
        fragColor = visit;
        return;
    }
    vec4 crops[TRACKING_SLOTS + 1];
    for (int i = 0; i < CELLS; ++i)
        suppressed[i] = freshStart > 0.0;
    // The slots that still see someone keep their crops, in order.
    for (int k = 1; k <= TRACKING_SLOTS; ++k) {
        vec4 before = freshStart > 0.0 ? vec4(0.0) : texelFetch(previousCrops, ivec2(0, k), 0);
        crops[k] = vec4(0.0);
        if (isEmpty(before))
            continue;
        vec4 person = vec4(1.0, 0.0, 0.0, 0.0);
        for (int i = 0; i < CELLS; ++i)
            if (occupiedCell(i) && inside(cellCentre(i), before))
                person = addCell(person, i);
        if (person.w > 0.0) {
            crops[k] = steadiedCrop(before, cropAround(person));
            suppress(crops[k]);
        }
    }
    // The free ones take the best cells left, in turn.
    for (int k = 1; k <= TRACKING_SLOTS; ++k) {
        if (!isEmpty(crops[k]))
            continue;
        int best = -1;
        for (int i = 0; i < CELLS; ++i)
            if (occupiedCell(i) && (best < 0 || cellAt(i).r > cellAt(best).r))
                best = i;
        if (best < 0)
            break;
        vec4 person = vec4(1.0, 0.0, 0.0, 0.0);
        ivec2 b = ivec2(best % GRID_COLUMNS, best / GRID_COLUMNS);
        for (int i = 0; i < CELLS; ++i) {
            ivec2 c = ivec2(i % GRID_COLUMNS, i / GRID_COLUMNS);
            if (occupiedCell(i) && abs(c.x - b.x) <= PERSON_REACH_COLUMNS && abs(c.y - b.y) <= PERSON_REACH_ROWS)
                person = addCell(person, i);
        }
        crops[k] = cropAround(person);
        suppress(crops[k]);
    }
    fragColor = crops[slot];
}
