/*
 * Reads the nine numbers of a display matrix from text and looks up the ffmpeg filters that turn
 * the picture upright. unitSign() reduces entries to -1, 0 or 1, and turnFromDisplayMatrix()
 * compares them with a table; malformed text or no match gives an empty PictureTurn.
 */
#include "DisplayMatrix.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qprender {

namespace {

// A matrix entry as -1, 0 or 1: the turns and mirrorings are made of those (16.16 fixed point).
int unitSign(int64_t entry)
{
    constexpr int64_t kHalf = 1 << 15;
    // 1.0 is 65536, so an entry beyond half of that counts as a full unit: in a turn by 45 degrees
    // each 46341 becomes 1, a combination the table does not hold.
    return entry > kHalf ? 1 : entry < -kHalf ? -1 : 0;
}

}  // namespace

PictureTurn turnFromDisplayMatrix(const std::string& text)
{
    // Nine numbers, each row after its "0000000N:" offset.
    std::vector<int64_t> entries;
    size_t at = 0;
    while (at < text.size() && entries.size() < 9) {
        const size_t start = text.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos)
            break;
        const size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        const std::string_view word(text.data() + start, end - start);
        at = end;
        if (word.back() == ':')
            continue;
        int64_t value = 0;
        const auto [rest, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (failure != std::errc() || rest != word.data() + word.size())
            return {};
        entries.push_back(value);
    }
    if (entries.size() != 9)
        return {};
    // Rows are three long, so entries 0, 1, 3 and 4 are the upper left 2 x 2 part. Rows "0 65536
    // 0" and "-65536 0 0" give 0, 1, -1, 0, which is transpose=clock.
    const int a = unitSign(entries[0]), b = unitSign(entries[1]), c = unitSign(entries[3]), d = unitSign(entries[4]);
    // The eight EXIF orientations, as ffmpeg writes their matrices.
    struct Turn {
        int a, b, c, d;
        const char* filters;
        bool swaps;
    };
    static const Turn kTurns[] = {
        {1, 0, 0, 1, "", false},
        {-1, 0, 0, 1, "hflip", false},
        {-1, 0, 0, -1, "hflip,vflip", false},
        {1, 0, 0, -1, "vflip", false},
        {0, 1, 1, 0, "transpose=cclock_flip", true},
        {0, 1, -1, 0, "transpose=clock", true},
        {0, -1, -1, 0, "transpose=clock_flip", true},
        {0, -1, 1, 0, "transpose=cclock", true},
    };
    for (const Turn& turn : kTurns)
        if (turn.a == a && turn.b == b && turn.c == c && turn.d == d)
            return {turn.filters, turn.swaps};
    return {};
}

}  // namespace qprender
