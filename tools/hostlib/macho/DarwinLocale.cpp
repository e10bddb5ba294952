// Character classes as Darwin's C headers and libc++ read them: straight from the rune table
// `_DefaultRuneLocale` (one class mask per byte value, then the lower- and upper-case maps),
// or through __maskrune and friends for what lies outside it. Filled for the C locale, the
// only one the image is given.
#include "DarwinShims.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hostlib::macho::darwin {

namespace {

// Darwin's class bits; the low byte holds a hexadecimal digit's value.
constexpr uint32_t kAlpha = 0x100, kControl = 0x200, kDigit = 0x400, kGraph = 0x800, kLower = 0x1000,
                   kPunct = 0x2000, kSpace = 0x4000, kUpper = 0x8000, kHexDigit = 0x10000, kBlank = 0x20000,
                   kPrint = 0x40000, kWidthOne = 0x40000000;

struct RuneRange {
    int32_t count;
    void* entries;
};

// Darwin's _RuneLocale: the fields up to the three cached tables are what readers use.
struct RuneLocale {
    char magic[8];
    char encoding[32];
    void* getRune;
    void* putRune;
    int32_t invalidRune;
    uint32_t runeType[256];
    int32_t mapLower[256];
    int32_t mapUpper[256];
    RuneRange runeTypeExtension, mapLowerExtension, mapUpperExtension;
    void* variable;
    int32_t variableLength;
    int32_t characterClassCount;
    void* characterClasses;
};
static_assert(offsetof(RuneLocale, runeType) == 60);
static_assert(offsetof(RuneLocale, runeTypeExtension) == 3136 && sizeof(RuneLocale) == 3208);

RuneLocale makeCLocale()
{
    RuneLocale table{};
    std::memcpy(table.magic, "RuneMagA", 8);
    std::memcpy(table.encoding, "NONE", 4);
    table.invalidRune = 0xFFFD;
    for (int c = 0; c < 256; ++c) {
        table.mapLower[c] = c;
        table.mapUpper[c] = c;
        if (c >= 128)
            continue;
        uint32_t type = 0;
        // The machine's C locale classifies ASCII as Darwin's does.
        if (std::isalpha(c))
            type |= kAlpha;
        if (std::iscntrl(c))
            type |= kControl;
        if (std::isdigit(c))
            type |= kDigit | static_cast<uint32_t>(c - '0');
        if (std::isgraph(c))
            type |= kGraph;
        if (std::islower(c))
            type |= kLower;
        if (std::ispunct(c))
            type |= kPunct;
        if (std::isspace(c))
            type |= kSpace;
        if (std::isupper(c))
            type |= kUpper;
        if (std::isxdigit(c)) {
            type |= kHexDigit;
            if (!std::isdigit(c))
                type |= static_cast<uint32_t>(std::tolower(c) - 'a' + 10);
        }
        if (std::isblank(c))
            type |= kBlank;
        if (std::isprint(c))
            type |= kPrint | kWidthOne;
        table.runeType[c] = type;
        table.mapLower[c] = std::tolower(c);
        table.mapUpper[c] = std::toupper(c);
    }
    return table;
}

RuneLocale cLocale = makeCLocale();

uint32_t maskRune(int32_t c, unsigned long mask)
{
    return c >= 0 && c < 256 ? cLocale.runeType[c] & static_cast<uint32_t>(mask) : 0;
}
int32_t toLower(int32_t c) { return c >= 0 && c < 256 ? cLocale.mapLower[c] : c; }
int32_t toUpper(int32_t c) { return c >= 0 && c < 256 ? cLocale.mapUpper[c] : c; }
uint32_t maskRuneInLocale(int32_t c, unsigned long mask, void*) { return maskRune(c, mask); }
int32_t toLowerInLocale(int32_t c, void*) { return toLower(c); }
int32_t toUpperInLocale(int32_t c, void*) { return toUpper(c); }
int bytesPerCharacter() { return 1; }
int bytesPerCharacterInLocale(void*) { return 1; }

template <typename Function> void* address(Function* function) { return reinterpret_cast<void*>(function); }

}  // namespace

void addLocaleShims(SymbolTable& table)
{
    table["__DefaultRuneLocale"] = &cLocale;
    table["___maskrune"] = address(maskRune);
    table["___maskrune_l"] = address(maskRuneInLocale);
    table["___tolower"] = address(toLower);
    table["___toupper"] = address(toUpper);
    table["____tolower_l"] = address(toLowerInLocale);
    table["____toupper_l"] = address(toUpperInLocale);
    table["____mb_cur_max"] = address(bytesPerCharacter);
    table["____mb_cur_max_l"] = address(bytesPerCharacterInLocale);
}

}  // namespace hostlib::macho::darwin
