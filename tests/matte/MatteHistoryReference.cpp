/*
 * Steps a matte history forward by one frame, in double arithmetic stored back as floats. Three
 * sweeps over the grid run in a fixed order: motion first, then confirmation, which reads the
 * motion at its own texel, then the matte, which reads both. The last frame's history is only read
 * and a new one is returned, so the result does not depend on scan order within a sweep; the
 * caller passes it back in as previous for the next frame.
 */
#include "MatteHistoryReference.h"

#include <algorithm>

namespace qp::test {
namespace {

double smoothstep(double from, double to, double x)
{
    // from must differ from to, or this divides by zero.
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

MatteHistory nextMatteHistory(const MatteHistory* previous, const ReferenceTensor& picture,
    const ReferenceTensor& mattes, const MatteHistorySettings& settings)
{
    const int width = picture.width, height = picture.height;
    MatteHistory next{
        picture, makeTensor({height, width, 1}), makeTensor({height, width, 1}), makeTensor({height, width, 1})};
    ReferenceTensor moving = makeTensor({height, width, 1});
    if (previous)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double change = 0.0;
                for (int c = 0; c < 3; ++c)
                    change = std::max(change, double(std::abs(picture.at(y, x, c) - previous->picture.at(y, x, c))));
                moving.at(y, x, 0) = static_cast<float>(smoothstep(settings.stillBelow, settings.movingAbove, change));
                // With motionFade 0.6, a texel that moved once and then holds still reads 1, 0.6,
                // 0.36.
                next.motion.at(y, x, 0) = static_cast<float>(
                    std::max(double(moving.at(y, x, 0)), settings.motionFade * previous->motion.at(y, x, 0)));
            }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool confirmedBefore = previous && previous->confirmed.at(y, x, 0) >= 0.5f;
            // Two crops agree where one of them is tall, someone was confirmed, or the picture moved
            // lately here or (in the last frame) at any fourth texel within agreedWithin.
            bool agreed = mattes.at(y, x, 2) >= 0.5f
                && (mattes.at(y, x, 3) >= 0.5f || confirmedBefore || next.motion.at(y, x, 0) > settings.agreedWhereMovedAbove);
            // A width of -1 leaves the loops below without a single step, which also keeps them
            // from dereferencing a null previous.
            const int w = previous && mattes.at(y, x, 2) >= 0.5f ? settings.agreedWithin : -1;
            // Offsets start at -w, so 8 samples -8, -4, 0, 4 and 8, whereas 6 would sample -6, -2,
            // 2 and 6 and miss the texel's own row and column.
            for (int dy = -w; dy <= w; dy += 4)
                for (int dx = -w; dx <= w; dx += 4)
                    agreed = agreed || previous->motion.at(std::clamp(y + dy, 0, height - 1), std::clamp(x + dx, 0, width - 1), 0)
                        > settings.agreedWhereMovedAbove;
            const bool now = mattes.at(y, x, 0) >= 0.5f || agreed
                || (mattes.at(y, x, 1) >= 0.5f && moving.at(y, x, 0) >= 0.5f);
            // Where the crops find someone, the largest confirmation of the last frame within
            // confirmedReach texels (a square); elsewhere the texel's own.
            double joined = previous ? previous->confirmed.at(y, x, 0) : 0.0;
            const int reach = previous && mattes.at(y, x, 3) >= 0.5f ? settings.confirmedReach : -1;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                    joined = std::max(joined, double(previous->confirmed.at(
                                                  std::clamp(y + dy, 0, height - 1), std::clamp(x + dx, 0, width - 1), 0)));
            // Reading the last frame's confirmations, not the ones being written, limits the
            // spread to confirmedReach texels a frame.
            const double before = settings.confirmedFade * joined;
            next.confirmed.at(y, x, 0) = static_cast<float>(std::max(now ? 1.0 : 0.0, before));
        }
    const int r = settings.motionReach;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double movedNear = 0.0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    movedNear = std::max(movedNear,
                        double(next.motion.at(std::clamp(y + dy, 0, height - 1), std::clamp(x + dx, 0, width - 1), 0)));
            const double last = previous ? previous->matte.at(y, x, 0) : 0.0;
            const double counted = next.confirmed.at(y, x, 0) >= 0.5 ? 1.0 : movedNear;
            // With 0.1 from the frame and 0.8 from the crops, a counted of 0.5 gives 0.4, and 0
            // leaves 0.1.
            const double found = std::max(double(mattes.at(y, x, 0)), mattes.at(y, x, 1) * counted);
            // A fully moving texel keeps nothing; a still one with hold 0.5, found 0.8 and last
            // 0.1 becomes 0.45.
            const double kept = previous ? settings.hold * (1.0 - moving.at(y, x, 0)) : 0.0;
            next.matte.at(y, x, 0) = static_cast<float>(found * (1.0 - kept) + last * kept);
        }
    return next;
}

}  // namespace qp::test
