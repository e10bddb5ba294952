// The parts of the Mach-O file format this loader reads, written from the format's public
// description: the numbers and record layouts of a 64-bit little-endian image and of the
// universal ("fat") wrapper around several of them. Only what loading a bundle needs.
#pragma once

#include <cstdint>

namespace hostlib::macho {

// Universal wrapper: big-endian, one record per architecture slice.
constexpr uint32_t kFatMagic = 0xCAFEBABEu;
constexpr uint32_t kFatMagic64 = 0xCAFEBABFu;
constexpr uint32_t kFatHeaderSize = 8;      // magic, slice count
constexpr uint32_t kFatArchSize = 20;       // cpu type, subtype, offset, size, alignment
constexpr uint32_t kFatArch64Size = 32;     // the same with 64-bit offset and size, and a spare word

// A single image, little-endian.
constexpr uint32_t kMagic64 = 0xFEEDFACFu;
constexpr uint32_t kMagic32 = 0xFEEDFACEu;

constexpr uint32_t kCpuTypeX86_64 = 0x01000007u;
constexpr uint32_t kCpuTypeArm64 = 0x0100000Cu;

constexpr uint32_t kFileTypeExecute = 2;
constexpr uint32_t kFileTypeDylib = 6;
constexpr uint32_t kFileTypeBundle = 8;

struct Header64 {
    uint32_t magic;
    uint32_t cpuType;
    uint32_t cpuSubtype;
    uint32_t fileType;
    uint32_t commandCount;
    uint32_t commandsSize;
    uint32_t flags;
    uint32_t reserved;
};
static_assert(sizeof(Header64) == 32);

struct LoadCommand {
    uint32_t command;
    uint32_t size;
};

// Load command numbers. The high bit marks commands an older loader must refuse to skip.
namespace command {
constexpr uint32_t kRequiredByLoader = 0x80000000u;
constexpr uint32_t kSymbolTable = 0x2;
constexpr uint32_t kDynamicSymbolTable = 0xB;
constexpr uint32_t kLoadDylib = 0xC;
constexpr uint32_t kSegment64 = 0x19;
constexpr uint32_t kUuid = 0x1B;
constexpr uint32_t kCodeSignature = 0x1D;
constexpr uint32_t kLazyLoadDylib = 0x20;
constexpr uint32_t kDyldInfo = 0x22;
constexpr uint32_t kDyldInfoOnly = 0x22 | kRequiredByLoader;
constexpr uint32_t kLoadWeakDylib = 0x18 | kRequiredByLoader;
constexpr uint32_t kReexportDylib = 0x1F | kRequiredByLoader;
constexpr uint32_t kRunPath = 0x1C | kRequiredByLoader;
constexpr uint32_t kLoadUpwardDylib = 0x23 | kRequiredByLoader;
constexpr uint32_t kMain = 0x28 | kRequiredByLoader;
constexpr uint32_t kExportsTrie = 0x33 | kRequiredByLoader;
constexpr uint32_t kChainedFixups = 0x34 | kRequiredByLoader;
}  // namespace command

struct SegmentCommand64 {
    uint32_t command;
    uint32_t size;
    char name[16];
    uint64_t vmAddress;
    uint64_t vmSize;
    uint64_t fileOffset;
    uint64_t fileSize;
    int32_t maxProtection;
    int32_t initialProtection;
    uint32_t sectionCount;
    uint32_t flags;
};
static_assert(sizeof(SegmentCommand64) == 72);

constexpr uint32_t kSegmentReadOnlyAfterFixups = 0x10;

constexpr int32_t kProtRead = 1;
constexpr int32_t kProtWrite = 2;
constexpr int32_t kProtExecute = 4;

struct Section64 {
    char name[16];
    char segmentName[16];
    uint64_t address;
    uint64_t size;
    uint32_t fileOffset;
    uint32_t alignment;
    uint32_t relocationOffset;
    uint32_t relocationCount;
    uint32_t flags;
    uint32_t reserved1, reserved2, reserved3;
};
static_assert(sizeof(Section64) == 80);

// The low byte of a section's flags is its type.
namespace section {
constexpr uint32_t kTypeMask = 0xFF;
constexpr uint32_t kZeroFill = 0x01;
constexpr uint32_t kInitialiserPointers = 0x09;
constexpr uint32_t kTerminatorPointers = 0x0A;
constexpr uint32_t kThreadLocalRegular = 0x11;
constexpr uint32_t kThreadLocalZeroFill = 0x12;
constexpr uint32_t kThreadLocalVariables = 0x13;
constexpr uint32_t kThreadLocalInitialiserPointers = 0x15;
constexpr uint32_t kInitialiserOffsets = 0x16;
}  // namespace section

// Where the rebase, bind and export information lies in the file (offset, size pairs).
struct DyldInfoCommand {
    uint32_t command;
    uint32_t size;
    uint32_t rebaseOffset, rebaseSize;
    uint32_t bindOffset, bindSize;
    uint32_t weakBindOffset, weakBindSize;
    uint32_t lazyBindOffset, lazyBindSize;
    uint32_t exportOffset, exportSize;
};
static_assert(sizeof(DyldInfoCommand) == 48);

struct DylibCommand {
    uint32_t command;
    uint32_t size;
    uint32_t nameOffset;  // from the start of the command
    uint32_t timestamp;
    uint32_t currentVersion;
    uint32_t compatibilityVersion;
};
static_assert(sizeof(DylibCommand) == 24);

// Rebase opcodes: the high nibble is the opcode, the low nibble an immediate.
namespace rebase {
constexpr uint8_t kOpcodeMask = 0xF0;
constexpr uint8_t kImmediateMask = 0x0F;
constexpr uint8_t kDone = 0x00;
constexpr uint8_t kSetTypeImm = 0x10;
constexpr uint8_t kSetSegmentAndOffsetUleb = 0x20;
constexpr uint8_t kAddAddressUleb = 0x30;
constexpr uint8_t kAddAddressImmScaled = 0x40;
constexpr uint8_t kDoRebaseImmTimes = 0x50;
constexpr uint8_t kDoRebaseUlebTimes = 0x60;
constexpr uint8_t kDoRebaseAddAddressUleb = 0x70;
constexpr uint8_t kDoRebaseUlebTimesSkippingUleb = 0x80;
constexpr uint8_t kTypePointer = 1;
}  // namespace rebase

// Bind opcodes, laid out like the rebase ones.
namespace bind {
constexpr uint8_t kOpcodeMask = 0xF0;
constexpr uint8_t kImmediateMask = 0x0F;
constexpr uint8_t kDone = 0x00;
constexpr uint8_t kSetDylibOrdinalImm = 0x10;
constexpr uint8_t kSetDylibOrdinalUleb = 0x20;
constexpr uint8_t kSetDylibSpecialImm = 0x30;
constexpr uint8_t kSetSymbolTrailingFlagsImm = 0x40;
constexpr uint8_t kSetTypeImm = 0x50;
constexpr uint8_t kSetAddendSleb = 0x60;
constexpr uint8_t kSetSegmentAndOffsetUleb = 0x70;
constexpr uint8_t kAddAddressUleb = 0x80;
constexpr uint8_t kDoBind = 0x90;
constexpr uint8_t kDoBindAddAddressUleb = 0xA0;
constexpr uint8_t kDoBindAddAddressImmScaled = 0xB0;
constexpr uint8_t kDoBindUlebTimesSkippingUleb = 0xC0;
constexpr uint8_t kThreaded = 0xD0;
constexpr uint8_t kTypePointer = 1;
constexpr uint8_t kSymbolWeakImport = 0x1;
// Special ordinals (sign-extended immediates).
constexpr int kOrdinalSelf = 0;
constexpr int kOrdinalMainExecutable = -1;
constexpr int kOrdinalFlatLookup = -2;
constexpr int kOrdinalWeakLookup = -3;
}  // namespace bind

// Export trie terminal flags.
namespace exports {
constexpr uint64_t kKindMask = 0x03;
constexpr uint64_t kKindRegular = 0x00;
constexpr uint64_t kKindThreadLocal = 0x01;
constexpr uint64_t kKindAbsolute = 0x02;
constexpr uint64_t kReexport = 0x08;
constexpr uint64_t kStubAndResolver = 0x10;
}  // namespace exports

// A thread-local variable as the image sees it: the access function it calls with the
// descriptor's own address, and what that function needs to find the variable.
struct ThreadLocalDescriptor {
    void* (*access)(ThreadLocalDescriptor*);
    uint64_t key;
    uint64_t offset;
};
static_assert(sizeof(ThreadLocalDescriptor) == 24);

}  // namespace hostlib::macho
