// Bounds-checked reading of a byte range of the file: fixed-size records, LEB128 numbers and
// NUL-terminated names. Every read past the end throws a LoadError naming what was read, so a
// damaged file is refused instead of read beyond.
#pragma once

#include "LoadError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace hostlib::macho {

// A forward cursor over memory it does not own: each read checks the bytes left, decodes at
// position_ and moves past what it took, while seek() jumps to an absolute offset. Since position_
// never exceeds size_, the pointer arithmetic stays within the range. The bytes must outlive the
// reader and the views cstring() returns.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size, std::string what) : data_(data), size_(size), what_(std::move(what)) {}

    bool atEnd() const { return position_ >= size_; }
    size_t position() const { return position_; }
    void seek(size_t position)
    {
        // An offset equal to size_ is accepted and leaves the reader at its end.
        if (position > size_)
            fail("offset " + std::to_string(position) + " is past the end");
        position_ = position;
    }

    uint8_t byte()
    {
        need(1);
        return data_[position_++];
    }

    // Seven bits per byte, lowest group first, until the high bit is clear: E5 8E 26 gives 0x65 +
    // (0x0E << 7) + (0x26 << 14) = 624485.
    uint64_t uleb()
    {
        uint64_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            const uint8_t next = byte();
            // The tenth byte (shift 63) has room for one bit; testing before the shift below also
            // avoids an undefined shift by 64 or more.
            if (shift >= 64 || (shift == 63 && (next & 0x7E)))
                fail("a number does not fit in 64 bits");
            value |= static_cast<uint64_t>(next & 0x7F) << shift;
            if (!(next & 0x80))
                return value;
        }
    }

    int64_t sleb()
    {
        int64_t value = 0;
        unsigned shift = 0;
        uint8_t next = 0;
        do {
            next = byte();
            if (shift >= 64)
                fail("a number does not fit in 64 bits");
            value |= static_cast<int64_t>(static_cast<uint64_t>(next & 0x7F) << shift);
            shift += 7;
        } while (next & 0x80);
        // Bit 0x40 of the last byte is the sign: 7F gives 127, then filling from bit 7 up makes it
        // -1.
        if (shift < 64 && (next & 0x40))
            value |= static_cast<int64_t>(~uint64_t{0} << shift);
        return value;
    }

    std::string_view cstring()
    {
        if (position_ >= size_)
            fail("a name runs past the end");
        const void* end = std::memchr(data_ + position_, 0, size_ - position_);
        if (!end)
            fail("a name runs past the end");
        const auto length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (data_ + position_));
        const std::string_view text(reinterpret_cast<const char*>(data_ + position_), length);
        position_ += length + 1;
        return text;
    }

    template <typename Record> Record record()
    {
        need(sizeof(Record));
        Record value;
        // Copied because the position may not be aligned for Record, which must be trivially
        // copyable.
        std::memcpy(&value, data_ + position_, sizeof(Record));
        position_ += sizeof(Record);
        return value;
    }

    [[noreturn]] void fail(const std::string& problem) const
    {
        throw LoadError(what_ + ": " + problem + " (at byte " + std::to_string(position_) + " of "
                        + std::to_string(size_) + ")");
    }

private:
    void need(size_t count) const
    {
        // Comparing with the remainder avoids the overflow position_ + count could have.
        if (count > size_ - std::min(position_, size_))
            fail("truncated");
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    std::string what_;
};

}  // namespace hostlib::macho
