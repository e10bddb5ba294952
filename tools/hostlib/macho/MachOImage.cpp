/*
 * Turns the bytes of a Mach-O file into a ParsedImage, checking sizes and offsets before they are
 * used. The path is one pass: pick the slice for the wanted architecture, check its header, walk
 * the load commands, then compare the segments with one another. Load commands fill in the
 * segments, sections, library names and link-edit ranges, while commands of no interest are
 * stepped over. The header check must come before the walk, because the walk is bounded by the
 * command size that the header gives. Failures leave as a LoadError carrying the file's path, so
 * no half-filled image reaches the caller.
 */
#include "MachOImage.h"

#include "ByteReader.h"
#include "LoadError.h"
#include "MachOFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace hostlib::macho {

namespace {

// Segment addresses must be multiples of this, since memory protection can only change at page
// boundaries.
constexpr uint64_t kPageSize = 4096;
// A plugin is a few megabytes; anything near this is a damaged size, not an image to map.
constexpr uint64_t kMaxVmSpan = uint64_t{1} << 30;

// The universal header is big-endian whatever the architecture of its slices. Each byte is widened
// before its shift, so a high first byte is not shifted into the sign bit of an int.
uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint64_t bigEndian64(const uint8_t* bytes)
{
    return (uint64_t{bigEndian32(bytes)} << 32) | bigEndian32(bytes + 4);
}

// Copying allows bytes at any alignment. The value comes out in the machine's own order, so this
// is right on a little-endian host only.
uint32_t littleEndian32(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Written with a subtraction because offset + size could wrap: offset 0xFFFFFFFFFFFFFFF0 with size
// 0x20 adds up to 0x10 and would seem to fit. The first test keeps the subtraction from wrapping
// in its turn. An empty range that starts exactly at the limit is accepted.
bool fitsIn(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

std::string hexadecimal(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// A name that fills all 16 bytes has no terminator, so the search for one must stop at the end of
// the field.
std::string fixedName(const char (&name)[16]) { return std::string(name, strnlen(name, sizeof name)); }

struct Slice {
    uint64_t offset, size;
};

// Returns the part of the file to parse. A file without a universal magic number is returned
// whole, without a look at its type, which checkHeader settles afterwards. In a universal file the
// first record of the wanted type wins, and later ones are not read.
Slice findSlice(const std::vector<uint8_t>& file, uint32_t cpuType, const std::string& path)
{
    if (file.size() < 4)
        throw LoadError(path + " is too short to be a Mach-O file");
    const uint32_t fatMagic = bigEndian32(file.data());
    if (fatMagic != kFatMagic && fatMagic != kFatMagic64)
        return {0, file.size()};

    const bool wide = fatMagic == kFatMagic64;
    const uint64_t recordSize = wide ? kFatArch64Size : kFatArchSize;
    if (file.size() < kFatHeaderSize)
        throw LoadError(path + ": the universal header is truncated");
    const uint32_t count = bigEndian32(file.data() + 4);
    // Once this has passed, each record the loop reads lies inside the file, so the loop needs no
    // bounds check of its own.
    if (!fitsIn(kFatHeaderSize, uint64_t{count} * recordSize, file.size()))
        throw LoadError(path + ": the universal header lists " + std::to_string(count)
                        + " slices, more than the file holds");
    std::string present;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* record = file.data() + kFatHeaderSize + index * recordSize;
        const uint32_t type = bigEndian32(record);
        // Both record layouts begin with the type and have the offset at byte 8. The wide form
        // gives the offset eight bytes, which moves the size from byte 12 to byte 16.
        const uint64_t offset = wide ? bigEndian64(record + 8) : bigEndian32(record + 8);
        const uint64_t size = wide ? bigEndian64(record + 16) : bigEndian32(record + 12);
        // Gathered only for the message below, which tells the user which architectures the file
        // does hold.
        present += (present.empty() ? "" : ", ") + cpuTypeName(type);
        if (type != cpuType)
            continue;
        if (!fitsIn(offset, size, file.size()))
            throw LoadError(path + ": its " + cpuTypeName(type) + " slice lies outside the file");
        return {offset, size};
    }
    throw LoadError(path + " has no " + cpuTypeName(cpuType) + " slice (it holds " + present + ")");
}

// Must pass before anything else in the slice is read: parseMachO copies the header again and
// sizes its reader from commandsSize without repeating these tests.
void checkHeader(const uint8_t* slice, uint64_t sliceSize, uint32_t cpuType, const std::string& path)
{
    if (sliceSize < sizeof(Header64))
        throw LoadError(path + " is too short for a Mach-O header");
    const uint32_t magic = littleEndian32(slice);
    if (magic == kMagic32)
        throw LoadError(path + " is a 32-bit Mach-O image; only 64-bit images load");
    if (magic != kMagic64)
        throw LoadError(path + " is not a Mach-O file");
    // Copied rather than cast, since a slice may start at an offset that does not suit the
    // struct's alignment.
    Header64 header;
    std::memcpy(&header, slice, sizeof header);
    // For a single image this is the first check of the architecture; for a universal file it
    // confirms that the slice agrees with its record.
    if (header.cpuType != cpuType)
        throw LoadError(path + " is built for " + cpuTypeName(header.cpuType) + ", not " + cpuTypeName(cpuType));
    if (header.fileType != kFileTypeBundle && header.fileType != kFileTypeDylib)
        throw LoadError(path + " is a Mach-O file of type " + std::to_string(header.fileType)
                        + ", not a bundle or a dynamic library");
    if (!fitsIn(sizeof header, header.commandsSize, sliceSize))
        throw LoadError(path + ": its load commands (" + std::to_string(header.commandsSize)
                        + " bytes) run past the end of the file");
}

// A kind of data the image lacks, given as offset 0 and size 0, passes and becomes an empty range.
ByteRange linkEditRange(uint64_t offset, uint64_t size, uint64_t sliceSize, const char* what, const std::string& path)
{
    if (!fitsIn(offset, size, sliceSize))
        throw LoadError(path + ": its " + std::string(what) + " (" + std::to_string(size) + " bytes at "
                        + std::to_string(offset) + ") lie outside the file");
    return {offset, size};
}

// Expects the whole command to lie inside the load commands, which the caller has checked. It
// starts again from the command's first byte because SegmentCommand64 includes the type and size
// already read.
void readSegment(ByteReader& reader, uint64_t commandStart, uint32_t commandSize, ParsedImage& image,
    const std::string& path)
{
    reader.seek(commandStart);
    const auto segment = reader.record<SegmentCommand64>();
    const std::string name = fixedName(segment.name);
    // The size must match exactly, which keeps the section loop below inside this command. With a
    // 72-byte command and 80-byte section records, two sections need 72 + 2 * 80 = 232 bytes.
    if (commandSize != sizeof(SegmentCommand64) + uint64_t{segment.sectionCount} * sizeof(Section64))
        throw LoadError(path + ": segment " + name + " claims " + std::to_string(segment.sectionCount)
                        + " sections in a command of " + std::to_string(commandSize) + " bytes");
    if (!fitsIn(segment.fileOffset, segment.fileSize, image.sliceSize))
        throw LoadError(path + ": segment " + name + " (" + std::to_string(segment.fileSize) + " bytes at "
                        + std::to_string(segment.fileOffset) + ") lies outside the file");
    // The loader copies fileSize bytes into room laid out by vmSize, so a larger file part would
    // spill over whatever follows the segment.
    if (segment.fileSize > segment.vmSize)
        throw LoadError(path + ": segment " + name + " has more file bytes than memory");
    // The second test guarantees that vmAddress + vmSize does not wrap; checkSegmentsApart and
    // vmSpan add the two without checking.
    if (segment.vmAddress % kPageSize || segment.vmSize > UINT64_MAX - segment.vmAddress)
        throw LoadError(path + ": segment " + name + " has an address this loader cannot map");
    // Segments of size zero are kept too, because leaving one out would shift the numbers of those
    // after it.
    image.segments.push_back({name, segment.vmAddress, segment.vmSize, segment.fileOffset, segment.fileSize,
        segment.initialProtection, segment.flags});

    for (uint32_t index = 0; index < segment.sectionCount; ++index) {
        const auto section = reader.record<Section64>();
        const std::string sectionName = fixedName(section.name);
        // The first comparison has to come first: a section below its segment would make the
        // subtraction wrap to a huge offset.
        if (section.address < segment.vmAddress
            || !fitsIn(section.address - segment.vmAddress, section.size, segment.vmSize))
            throw LoadError(path + ": section " + name + "," + sectionName + " lies outside its segment");
        image.sections.push_back(
            {fixedName(section.segmentName), sectionName, section.address, section.size, section.flags & section::kTypeMask});
    }
}

// The name offset counts from the start of the command, and the name must end inside it. In a
// 56-byte command with the name at 24, the terminator has to be among the last 32 bytes.
void readDylib(ByteReader& reader, uint64_t commandStart, uint32_t commandSize, ParsedImage& image,
    const std::string& path)
{
    reader.seek(commandStart);
    const auto dylib = reader.record<DylibCommand>();
    if (dylib.nameOffset < sizeof(DylibCommand) || dylib.nameOffset >= commandSize)
        throw LoadError(path + ": a library name lies outside its load command");
    const char* name = reinterpret_cast<const char*>(image.slice() + commandStart + dylib.nameOffset);
    const size_t length = strnlen(name, commandSize - dylib.nameOffset);
    if (length == commandSize - dylib.nameOffset)
        throw LoadError(path + ": a library name runs past its load command");
    image.dylibs.emplace_back(name, length);
}

// Sorts pointers, so the segments themselves stay in load command order. After sorting, comparing
// neighbours is enough to find an overlap; a segment that ends exactly where the next begins is
// fine.
void checkSegmentsApart(const ParsedImage& image, const std::string& path)
{
    std::vector<const Segment*> ordered;
    for (const Segment& segment : image.segments)
        if (segment.vmSize)
            ordered.push_back(&segment);
    if (ordered.empty())
        throw LoadError(path + " has no segments to load");
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->vmAddress < b->vmAddress; });
    for (size_t index = 1; index < ordered.size(); ++index)
        if (ordered[index - 1]->vmAddress + ordered[index - 1]->vmSize > ordered[index]->vmAddress)
            throw LoadError(path + ": segments " + ordered[index - 1]->name + " and " + ordered[index]->name + " overlap");
    // Gaps between segments count as well, since the loader reserves the whole span in one piece.
    if (image.vmSpan() > kMaxVmSpan)
        throw LoadError(path + ": its segments span more memory than a plugin could need");
}

}  // namespace

std::string cpuTypeName(uint32_t cpuType)
{
    if (cpuType == kCpuTypeX86_64)
        return "x86_64";
    if (cpuType == kCpuTypeArm64)
        return "arm64";
    return "cpu type " + std::to_string(cpuType);
}

// Empty segments take up no memory and are passed over. UINT64_MAX can mark "none found" because a
// parsed address is a multiple of the page size.
uint64_t ParsedImage::baseAddress() const
{
    uint64_t base = UINT64_MAX;
    for (const Segment& segment : segments)
        if (segment.vmSize)
            base = std::min(base, segment.vmAddress);
    return base == UINT64_MAX ? 0 : base;
}

// Segments at 0x1000 (size 0x1000) and 0x4000 (size 0x800) give 0x4800 - 0x1000 = 0x3800. Without
// segments both ends are 0, and so is the span.
uint64_t ParsedImage::vmSpan() const
{
    uint64_t end = 0;
    for (const Segment& segment : segments)
        if (segment.vmSize)
            end = std::max(end, segment.vmAddress + segment.vmSize);
    return end - baseAddress();
}

ParsedImage parseMachO(std::vector<uint8_t> file, uint32_t cpuType, const std::string& path)
{
    ParsedImage image;
    const Slice slice = findSlice(file, cpuType, path);
    // The slice is held as an offset and a size, not as pointers, so it stays valid when the
    // vector moves.
    image.file = std::move(file);
    image.sliceOffset = slice.offset;
    image.sliceSize = slice.size;
    checkHeader(image.slice(), image.sliceSize, cpuType, path);

    Header64 header;
    std::memcpy(&header, image.slice(), sizeof header);
    image.fileType = header.fileType;

    ByteReader reader(image.slice(), sizeof header + uint64_t{header.commandsSize}, path + " load commands");
    reader.seek(sizeof header);
    for (uint32_t index = 0; index < header.commandCount; ++index) {
        const uint64_t start = reader.position();
        const auto command = reader.record<LoadCommand>();
        // The minimum size makes the walk advance with each command; a size of 0 would read the
        // same one again.
        if (command.size < sizeof(LoadCommand) || command.size % 8 || !fitsIn(start, command.size, sizeof header + uint64_t{header.commandsSize}))
            reader.fail("load command " + std::to_string(index) + " has a size of " + std::to_string(command.size));
        switch (command.command) {
        case command::kSegment64:
            if (command.size < sizeof(SegmentCommand64))
                reader.fail("a segment command is too short");
            readSegment(reader, start, command.size, image, path);
            break;
        case command::kDyldInfo:
        case command::kDyldInfoOnly: {
            if (command.size < sizeof(DyldInfoCommand))
                reader.fail("the dyld information command is too short");
            // Back to the start, since DyldInfoCommand includes the two fields already read.
            reader.seek(start);
            const auto info = reader.record<DyldInfoCommand>();
            image.rebases = linkEditRange(info.rebaseOffset, info.rebaseSize, image.sliceSize, "rebase opcodes", path);
            image.binds = linkEditRange(info.bindOffset, info.bindSize, image.sliceSize, "bind opcodes", path);
            image.weakBinds = linkEditRange(info.weakBindOffset, info.weakBindSize, image.sliceSize, "weak bind opcodes", path);
            image.lazyBinds = linkEditRange(info.lazyBindOffset, info.lazyBindSize, image.sliceSize, "lazy bind opcodes", path);
            image.exports = linkEditRange(info.exportOffset, info.exportSize, image.sliceSize, "export trie", path);
            break;
        }
        // All these kinds go into one list, since a library left out would shift the ordinals of
        // those after it.
        case command::kLoadDylib:
        case command::kLoadWeakDylib:
        case command::kReexportDylib:
        case command::kLazyLoadDylib:
        case command::kLoadUpwardDylib:
            if (command.size < sizeof(DylibCommand))
                reader.fail("a library command is too short");
            readDylib(reader, start, command.size, image, path);
            break;
        case command::kRunPath:
            break;  // nothing is looked up along run paths: libSystem is the only library
        case command::kChainedFixups:
            // What ld64.lld writes for macOS 12 and later; the plugin is linked for macOS 11,
            // which gets the rebase and bind opcodes read here.
            throw LoadError(path + " uses chained fixups, which this loader does not read (link it for macOS 11)");
        // Unknown commands are skipped unless they are flagged as needed for loading.
        default:
            if (command.command & command::kRequiredByLoader)
                throw LoadError(path + " needs load command " + hexadecimal(command.command)
                                + ", which this loader does not know");
            break;
        }
        // Moves on by the stated size, however much of the command was read above.
        reader.seek(start + command.size);
    }
    // Waits for the end of the walk because it compares segments with one another.
    checkSegmentsApart(image, path);
    return image;
}

}  // namespace hostlib::macho
