// The guided filter's window: (2·GUIDE_RADIUS + 1)² texels around a texel, the texture's edge
// repeated beyond it.
const int kWindow = 2 * GUIDE_RADIUS + 1;

vec4 windowTexel(sampler2D source, ivec2 centre, int index)
{
    ivec2 offset = ivec2(index % kWindow, index / kWindow) - GUIDE_RADIUS;
    return texelFetch(source, clamp(centre + offset, ivec2(0), ivec2(MATTE_WIDTH - 1, MATTE_HEIGHT - 1)), 0);
}
