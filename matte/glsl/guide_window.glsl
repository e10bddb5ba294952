// Texels around a texel of the matte's grid, the texture's edge repeated beyond it; and the
// guided filter's window, (2·GUIDE_RADIUS + 1)² of them.
vec4 texelNear(sampler2D source, ivec2 centre, ivec2 offset)
{
    return texelFetch(source, clamp(centre + offset, ivec2(0), ivec2(MATTE_WIDTH - 1, MATTE_HEIGHT - 1)), 0);
}

const int kWindow = 2 * GUIDE_RADIUS + 1;

vec4 windowTexel(sampler2D source, ivec2 centre, int index)
{
    return texelNear(source, centre, ivec2(index % kWindow, index / kWindow) - GUIDE_RADIUS);
}
