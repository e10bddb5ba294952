/*
 * Computes on the CPU the crops a GPU placement is compared with. occupancyGrid reduces three
 * per-texel channels to a share, an extent and a mean x per cell; placeCrops turns that grid and
 * the previous run's crops into the next ones. Slots that can keep a crop go first and suppress
 * the cells it covers, so free slots choose only from what is left. Nothing is stored between
 * calls: the caller passes each result back as the previous crops.
 */
#include "CropPlacementReference.h"

#include "matte/CropPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qp::test {
namespace {

using namespace fx::matte;

constexpr int kCells = kGridColumns * kGridRows;

bool isEmpty(const Crop& c) { return c[2] <= c[0]; }

float centreX(int cell) { return (static_cast<float>(cell % kGridColumns) + 0.5f) / kGridColumns; }
float centreY(int cell) { return (static_cast<float>(cell / kGridColumns) + 0.5f) / kGridRows; }

// Decided by the cell's centre alone, so a cell only partly under the crop may not count. Right
// and bottom are exclusive.
bool covers(const Crop& c, int cell)
{
    const float x = centreX(cell), y = centreY(cell);
    return x >= c[0] && y >= c[1] && x < c[2] && y < c[3];
}

// A person made of cells: their extent, and the mean x weighted by each cell's share.
struct Person {
    // Top and bottom start inverted so that the first cell added sets both. The weight must be
    // above zero before cropAround divides by it.
    float top = 1.0f, bottom = 0.0f, weightedX = 0.0f, weight = 0.0f;
    void add(const OccupancyCell& c)
    {
        top = std::min(top, c.top);
        bottom = std::max(bottom, c.bottom);
        weightedX += c.share * c.meanX;
        weight += c.share;
    }
};

// The crop in which the person fills kPersonFill of its height, square in the frame's share.
Crop cropAround(const Person& p)
{
    // The position is clamped after the size, so a person near the border gets a full-sized crop
    // off centre: size 0.5 around a mean x of 0.1 asks for left = -0.15 and gets 0.
    const float size = std::clamp((p.bottom - p.top) / kPersonFill, kSmallestCrop, kLargestCrop);
    const float left = std::clamp(p.weightedX / p.weight - 0.5f * size, 0.0f, 1.0f - size);
    const float top = std::clamp(0.5f * (p.top + p.bottom) - 0.5f * size, 0.0f, 1.0f - size);
    return {left, top, left + size, top + size};
}

// Kept, unless the wanted crop's centre is more than kHysteresis of the kept size off in either
// direction or its size changes by more than kHysteresisScale.
Crop steadied(const Crop& kept, const Crop& wanted)
{
    const float keptSize = kept[3] - kept[1], wantedSize = wanted[3] - wanted[1];
    const bool near = std::fabs((wanted[0] + wanted[2]) / 2 - (kept[0] + kept[2]) / 2) <= kHysteresis * keptSize
        && std::fabs((wanted[1] + wanted[3]) / 2 - (kept[1] + kept[3]) / 2) <= kHysteresis * keptSize;
    // The two products test growth and shrinkage by the same factor, without dividing by either
    // size.
    const bool sameSize = wantedSize <= keptSize * kHysteresisScale && wantedSize * kHysteresisScale >= keptSize;
    return near && sameSize ? kept : wanted;
}

}  // namespace

std::vector<OccupancyCell> occupancyGrid(const PlacementEvidence& e)
{
    // Whole texels per cell: any remainder at the right and bottom is never read, and each side
    // needs at least one texel per cell, or the share becomes 0 / 0.
    const int cellWidth = e.width / kGridColumns, cellHeight = e.height / kGridRows;
    std::vector<OccupancyCell> grid(kCells);
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i) {
            OccupancyCell& cell = grid[static_cast<size_t>(j * kGridColumns + i)];
            int count = 0;
            double sumX = 0.0;
            for (int y = j * cellHeight; y < (j + 1) * cellHeight; ++y)
                for (int x = i * cellWidth; x < (i + 1) * cellWidth; ++x) {
                    const size_t t = static_cast<size_t>(y) * e.width + x;
                    // One channel reaching the threshold is enough, and a texel counts once
                    // however many channels do.
                    if (std::max({e.steadied[t], e.moved[t], e.found[t]}) < kSomeoneFrom)
                        continue;
                    ++count;
                    cell.top = std::min(cell.top, static_cast<float>(y) / e.height);
                    // The lower edge of the row, not its index: rows 50 to 109 of 144 give 50/144
                    // and 110/144, a height of 60 rows.
                    cell.bottom = std::max(cell.bottom, static_cast<float>(y + 1) / e.height);
                    sumX += (x + 0.5) / e.width;
                }
            cell.share = static_cast<float>(count) / static_cast<float>(cellWidth * cellHeight);
            cell.meanX = count > 0 ? static_cast<float>(sumX / count) : (i + 0.5f) / kGridColumns;
        }
    return grid;
}

std::vector<Crop> placeCrops(
    const std::vector<OccupancyCell>& grid, const std::vector<Crop>& previous, const Crop& visit, bool freshStart)
{
    std::vector<Crop> crops(kPictures, Crop{0, 0, 0, 0});
    crops[0] = {0, 0, 1, 1};
    crops[kVisitingSlot] = visit;
    // Returns before the previous crops are read, so they may be an empty vector on a fresh start;
    // otherwise they must reach the last tracking slot.
    if (freshStart)
        return crops;
    std::vector<bool> suppressed(kCells, false);
    auto occupied = [&](int cell) {
        return !suppressed[static_cast<size_t>(cell)] && grid[static_cast<size_t>(cell)].share >= kOccupiedShare;
    };
    auto suppress = [&](const Crop& c) {
        for (int cell = 0; cell < kCells; ++cell)
            if (covers(c, cell))
                suppressed[static_cast<size_t>(cell)] = true;
    };
    // Slots that still see someone inside their crop keep it.
    for (int k = 1; k <= kTrackingSlots; ++k) {
        const Crop& before = previous[static_cast<size_t>(k)];
        if (isEmpty(before))
            continue;
        Person person;
        for (int cell = 0; cell < kCells; ++cell)
            if (occupied(cell) && covers(before, cell))
                person.add(grid[static_cast<size_t>(cell)]);
        // With no occupied cell left inside, the slot stays empty, which releases it. Cells
        // suppressed by an earlier slot don't count, so of two crops over the same cells the lower
        // slot wins.
        if (person.weight > 0.0f) {
            crops[static_cast<size_t>(k)] = steadied(before, cropAround(person));
            suppress(crops[static_cast<size_t>(k)]);
        }
    }
    // Free slots take the best occupied cell left (the first of equals), and the person around it.
    for (int k = 1; k <= kTrackingSlots; ++k) {
        if (!isEmpty(crops[static_cast<size_t>(k)]))
            continue;
        int best = -1;
        for (int cell = 0; cell < kCells; ++cell)
            if (occupied(cell) && (best < 0 || grid[static_cast<size_t>(cell)].share > grid[static_cast<size_t>(best)].share))
                best = cell;
        if (best < 0)
            break;
        Person person;
        // Reach is measured from the best cell, not from cell to cell, so a wide group isn't
        // followed outwards. Occupied cells the resulting crop doesn't cover stay available to the
        // next free slot.
        for (int cell = 0; cell < kCells; ++cell)
            if (occupied(cell) && std::abs(cell % kGridColumns - best % kGridColumns) <= kPersonReachColumns
                && std::abs(cell / kGridColumns - best / kGridColumns) <= kPersonReachRows)
                person.add(grid[static_cast<size_t>(cell)]);
        crops[static_cast<size_t>(k)] = cropAround(person);
        suppress(crops[static_cast<size_t>(k)]);
    }
    return crops;
}

}  // namespace qp::test
