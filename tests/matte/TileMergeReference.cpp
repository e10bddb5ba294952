/*
 * Merges on the CPU the matte of the whole frame with those of its tiles. A first pass decides
 * which tiles count at all; a second maps each texel centre of the frame into every counted crop
 * that holds it and folds the sampled values into running maxima. Both passes go by index, so
 * mattes and crops must run in parallel, with the frame at index 0.
 */
#include "TileMergeReference.h"

#include <algorithm>
#include <cmath>

namespace qp::test {
namespace {

// At (u, v) of the matte, from its top left, bilinear between texel centres.
double bilinearAt(const ReferenceTensor& matte, double u, double v)
{
    const double x = u * matte.width - 0.5, y = v * matte.height - 0.5;
    // Floor, not a plain cast, which rounds towards zero: at u = 0, x is -0.5, so x0 is -1 and fx
    // 0.5, and both neighbours clamp to texel 0.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int tx, int ty) {
        return double(matte.at(std::clamp(ty, 0, matte.height - 1), std::clamp(tx, 0, matte.width - 1), 0));
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy)
        + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

}  // namespace

ReferenceTensor mergeTileMattes(const std::vector<ReferenceTensor>& mattes,
    const std::vector<std::array<float, 4>>& crops, float maxShare, float floor, float confirmingFrom)
{
    const ReferenceTensor& frame = mattes[0];
    std::vector<bool> counted(mattes.size(), true);
    for (size_t b = 1; b < mattes.size(); ++b) {
        const auto marked
            = std::count_if(mattes[b].values.begin(), mattes[b].values.end(), [](float p) { return p >= 0.5f; });
        counted[b] = double(marked) <= double(maxShare) * double(mattes[b].values.size());
    }
    ReferenceTensor merged = makeTensor({frame.height, frame.width, 4});
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const double u = (x + 0.5) / frame.width, v = (y + 0.5) / frame.height;
            double tiles = 0.0, second = 0.0, tall = 0.0;
            for (size_t b = 1; b < mattes.size(); ++b) {
                const std::array<float, 4>& c = crops[b];
                // Crops are half-open, so a centre on the edge shared by two adjoining tiles
                // counts for one of them, not both.
                if (!counted[b] || u < c[0] || u >= c[2] || v < c[1] || v >= c[3])
                    continue;
                const double tile = bilinearAt(mattes[b], (u - c[0]) / (c[2] - c[0]), (v - c[1]) / (c[3] - c[1]));
                if (tile < floor)
                    continue;
                // The two largest, in either order.
                second = std::max(second, std::min(tiles, tile));
                // Raised after second has read the earlier largest; the other way round, a lone
                // tile of 0.9 would also become its own second.
                tiles = std::max(tiles, tile);
                if (b + 1 < mattes.size() && c[3] - c[1] >= confirmingFrom)
                    tall = std::max(tall, tile);
            }
            merged.at(y, x, 0) = static_cast<float>(bilinearAt(frame, u, v));
            merged.at(y, x, 1) = static_cast<float>(tiles);
            merged.at(y, x, 2) = static_cast<float>(second);
            merged.at(y, x, 3) = static_cast<float>(tall);
        }
    return merged;
}

}  // namespace qp::test
