// The occupancy grid of the frame (CropPlacement.h): one fragment a cell (row 0 at the top), over
// the cell's texels of the last frame's evidence. A texel counts as someone where the steadied
// matte, a crop's finding or how far the texel moved this frame is SOMEONE_FROM or more.
out vec4 fragColor;

uniform sampler2D steadied;  // a: the steadied matte
uniform sampler2D motion;    // g: how far each texel moved this frame; b: the crops' findings

void main()
{
    ivec2 cell = ivec2(gl_FragCoord.xy);
    ivec2 size = ivec2(MATTE_WIDTH / GRID_COLUMNS, MATTE_HEIGHT / GRID_ROWS);
    float count = 0.0, top = 1.0, bottom = 0.0, sumX = 0.0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            ivec2 t = cell * size + ivec2(x, y);
            vec4 m = texelFetch(motion, t, 0);
            if (max(texelFetch(steadied, t, 0).a, max(m.g, m.b)) >= SOMEONE_FROM) {
                count += 1.0;
                top = min(top, float(t.y) / float(MATTE_HEIGHT));
                bottom = max(bottom, float(t.y + 1) / float(MATTE_HEIGHT));
                sumX += (float(t.x) + 0.5) / float(MATTE_WIDTH);
            }
        }
    float centreX = (float(cell.x) + 0.5) / float(GRID_COLUMNS);
    fragColor = vec4(count / float(size.x * size.y), top, bottom, count > 0.0 ? sumX / count : centreX);
}
