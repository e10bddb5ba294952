/*
 * Runs two small opcode programs over an image already mapped in memory, one moving its internal
 * pointers and one filling in its imported ones. Both keep a cursor of segment and offset that
 * opcodes set or advance, and both turn it into memory through MappedImage::slot, which checks the
 * bounds before a slot is touched. A rebase adds to what the slot holds, whereas a bind overwrites
 * it with the address the resolver returns. Damaged streams stop the work at once, but unresolved
 * symbols are gathered over both bind streams and reported together.
 */
#include "MachOFixups.h"

#include "ByteReader.h"
#include "LoadError.h"
#include "MachOFormat.h"

#include <cstring>
#include <set>
#include <string>

namespace hostlib::macho {

namespace {

constexpr uint64_t kPointerSize = 8;

// Repeat counts beyond this are a damaged stream: the whole image has fewer pointer slots.
uint64_t checkedCount(ByteReader& reader, uint64_t count)
{
    if (count > (uint64_t{1} << 28))
        reader.fail("a repeat count of " + std::to_string(count));
    return count;
}

// Interpreter for one bind stream. The fields below are its registers: each opcode changes only
// its own, and the rest carry over to later binds, so a run of binds to one library need not name
// it again. The set of missing names belongs to the caller and is shared between streams.
class BindStream {
public:
    BindStream(const MappedImage& image, const ByteRange& range, const char* what, const ImportResolver& resolve,
        std::set<std::string>& missing)
        : image_(image), reader_(image.parsed.at(range), range.size, what), what_(what), resolve_(resolve),
          missing_(missing)
    {
    }

    // Lazy streams hold one short program per symbol, each ending in DONE: read to the end.
    void run(bool untilEnd)
    {
        using namespace bind;
        while (!reader_.atEnd()) {
            const uint8_t next = reader_.byte();
            const uint8_t immediate = next & kImmediateMask;
            switch (next & kOpcodeMask) {
            case kDone:
                // In a lazy stream DONE only separates programs, so reading goes on, with the
                // registers left as they are.
                if (!untilEnd)
                    return;
                break;
            case kSetDylibOrdinalImm:
                ordinal_ = immediate;
                break;
            case kSetDylibOrdinalUleb:
                // The clamp keeps the narrowing to int from wrapping a huge ordinal into a
                // negative one, which would pass for a special lookup.
                ordinal_ = static_cast<int>(std::min<uint64_t>(reader_.uleb(), 1u << 20));
                break;
            case kSetDylibSpecialImm:
                // Special ordinals are small negative numbers cut to four bits: immediate 0xE
                // becomes 0xFE, that is -2, the flat lookup. Zero must stay apart, since 0xF0
                // would give -16 instead of the image itself.
                ordinal_ = immediate ? static_cast<int>(static_cast<int8_t>(0xF0 | immediate)) : 0;
                break;
            case kSetSymbolTrailingFlagsImm:
                weak_ = immediate & kSymbolWeakImport;
                symbol_ = reader_.cstring();
                break;
            case kSetTypeImm:
                if (immediate != kTypePointer)
                    reader_.fail("bind type " + std::to_string(immediate) + " (only pointers are bound)");
                break;
            case kSetAddendSleb:
                addend_ = reader_.sleb();
                break;
            case kSetSegmentAndOffsetUleb:
                segment_ = immediate;
                offset_ = reader_.uleb();
                break;
            case kAddAddressUleb:
                // Unsigned addition wraps, so a delta of 2^64 - 16 moves the cursor back by 16
                // bytes. The result is not checked until a slot is used.
                offset_ += reader_.uleb();
                break;
            case kDoBind:
                bindHere();
                offset_ += kPointerSize;
                break;
            case kDoBindAddAddressUleb:
                bindHere();
                offset_ += reader_.uleb() + kPointerSize;
                break;
            case kDoBindAddAddressImmScaled:
                bindHere();
                // The immediate counts pointers to skip beyond the one just bound: 2 advances by 2
                // * 8 + 8 = 24 bytes.
                offset_ += immediate * kPointerSize + kPointerSize;
                break;
            case kDoBindUlebTimesSkippingUleb: {
                const uint64_t count = checkedCount(reader_, reader_.uleb());
                const uint64_t skip = reader_.uleb();
                // The skip is the gap between slots, not the stride: count 3 with skip 8 binds at
                // offset, offset + 16 and offset + 32.
                for (uint64_t index = 0; index < count; ++index) {
                    bindHere();
                    offset_ += skip + kPointerSize;
                }
                break;
            }
            default:
                reader_.fail("unknown bind opcode " + std::to_string(next >> 4));
            }
        }
    }

private:
    // Binds the slot under the cursor without moving it; the calling opcode advances the offset
    // afterwards. The slot's bounds and the library ordinal are checked before the resolver is
    // asked, so a damaged stream fails without a lookup.
    void bindHere()
    {
        if (symbol_.empty())
            reader_.fail("a bind before any symbol was named");
        uint8_t* slot = image_.slot(segment_, offset_, what_);
        // Ordinals count from 1 while the list counts from 0, so ordinal 1 is dylibs[0]. Zero and
        // negative ordinals leave the library empty.
        const std::string_view library = ordinal_ >= 1 && static_cast<size_t>(ordinal_) <= image_.parsed.dylibs.size()
            ? std::string_view(image_.parsed.dylibs[static_cast<size_t>(ordinal_ - 1)])
            : std::string_view();
        if (ordinal_ >= 1 && library.empty())
            reader_.fail("library ordinal " + std::to_string(ordinal_) + " names no linked library");
        void* target = resolve_(Import{ordinal_, library, symbol_, weak_});
        if (!target && !weak_) {
            // The slot keeps its old content and the stream continues, so that later missing
            // symbols are found too. The set keeps a symbol bound in several places from being
            // listed twice.
            missing_.insert(std::string(symbol_) + (library.empty() ? "" : " (" + std::string(library) + ")"));
            return;
        }
        // An unresolved weak import gets plain 0 without the addend, so that the image's null test
        // on it still works.
        const uint64_t value = target ? reinterpret_cast<uint64_t>(target) + static_cast<uint64_t>(addend_) : 0;
        std::memcpy(slot, &value, sizeof value);
    }

    const MappedImage& image_;
    ByteReader reader_;
    const char* what_;
    const ImportResolver& resolve_;
    std::set<std::string>& missing_;
    int ordinal_ = 0;
    std::string_view symbol_;
    bool weak_ = false;
    int64_t addend_ = 0;
    uint64_t segment_ = 0, offset_ = 0;
};

}  // namespace

// The one gate between stream-supplied positions and writable memory. The text in what names the
// stream at the front of the error message.
uint8_t* MappedImage::slot(uint64_t segmentIndex, uint64_t offset, const char* what) const
{
    if (segmentIndex >= parsed.segments.size())
        throw LoadError(std::string(what) + ": segment " + std::to_string(segmentIndex) + " does not exist");
    const Segment& segment = parsed.segments[segmentIndex];
    // Testing the size first keeps the subtraction from wrapping for segments under 8 bytes. With
    // vmSize 0x1000 the last accepted offset is 0xFF8; comparing offset + 8 instead could
    // overflow.
    if (segment.vmSize < kPointerSize || offset > segment.vmSize - kPointerSize)
        throw LoadError(std::string(what) + ": offset " + std::to_string(offset) + " lies outside segment "
                        + segment.name);
    return address(segment.vmAddress) + offset;
}

// Must run once per mapping: the slide is added to each slot's present value, so a second pass
// would move the pointers again.
void applyRebases(const MappedImage& image)
{
    using namespace rebase;
    // If the image landed below its link address this wraps, and adding it wraps back to the right
    // pointer. Linked at 0x1000 and mapped at 0x5000, a stored 0x1200 becomes 0x5200.
    const uint64_t slide = reinterpret_cast<uint64_t>(image.base) - image.parsed.baseAddress();
    ByteReader reader(image.parsed.at(image.parsed.rebases), image.parsed.rebases.size, "rebase opcodes");
    uint64_t segment = 0, offset = 0;
    auto rebaseHere = [&] {
        uint8_t* slot = image.slot(segment, offset, "rebase opcodes");
        uint64_t value;
        std::memcpy(&value, slot, sizeof value);
        value += slide;
        std::memcpy(slot, &value, sizeof value);
    };
    while (!reader.atEnd()) {
        const uint8_t next = reader.byte();
        const uint8_t immediate = next & kImmediateMask;
        switch (next & kOpcodeMask) {
        case kDone:
            return;
        case kSetTypeImm:
            if (immediate != kTypePointer)
                reader.fail("rebase type " + std::to_string(immediate) + " (only pointers are moved)");
            break;
        case kSetSegmentAndOffsetUleb:
            segment = immediate;
            offset = reader.uleb();
            break;
        case kAddAddressUleb:
            offset += reader.uleb();
            break;
        case kAddAddressImmScaled:
            offset += immediate * kPointerSize;
            break;
        case kDoRebaseImmTimes:
            for (uint8_t index = 0; index < immediate; ++index, offset += kPointerSize)
                rebaseHere();
            break;
        case kDoRebaseUlebTimes:
            for (uint64_t count = checkedCount(reader, reader.uleb()); count; --count, offset += kPointerSize)
                rebaseHere();
            break;
        case kDoRebaseAddAddressUleb:
            rebaseHere();
            offset += reader.uleb() + kPointerSize;
            break;
        case kDoRebaseUlebTimesSkippingUleb: {
            const uint64_t count = checkedCount(reader, reader.uleb());
            const uint64_t skip = reader.uleb();
            for (uint64_t index = 0; index < count; ++index, offset += skip + kPointerSize)
                rebaseHere();
            break;
        }
        default:
            reader.fail("unknown rebase opcode " + std::to_string(next >> 4));
        }
    }
}

void applyBinds(const MappedImage& image, const ImportResolver& resolve)
{
    // Both streams run before the set is examined, so the error covers them together. By then the
    // imports that did resolve have already been written to their slots.
    std::set<std::string> missing;
    BindStream(image, image.parsed.binds, "bind opcodes", resolve, missing).run(false);
    BindStream(image, image.parsed.lazyBinds, "lazy bind opcodes", resolve, missing).run(true);
    // The weak binds are left alone: they coalesce weak definitions across images, and with
    // the image alone its own definitions, already in place, are the ones that win.
    if (!missing.empty()) {
        std::string list;
        for (const std::string& name : missing)
            list += (list.empty() ? "" : ", ") + name;
        throw LoadError(std::to_string(missing.size()) + " imported symbol" + (missing.size() == 1 ? "" : "s")
                        + " found nowhere: " + list);
    }
}

}  // namespace hostlib::macho
