#include "MachOThreadLocals.h"

#include "LoadError.h"
#include "MachOFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// What the descriptors point at. The image's compiler assumes this call keeps every register
// but rax and rdi (and the flags and vector registers), unlike an ordinary C function: the
// registers a C function may change are saved around the call of the C++ lookup. Seven pushes
// after the return address leave the stack 16-byte aligned for that call.
extern "C" void* hostlib_macho_thread_local_access(hostlib::macho::ThreadLocalDescriptor*);
extern "C" __attribute__((visibility("hidden"))) void* hostlib_macho_thread_local_address(
    hostlib::macho::ThreadLocalDescriptor* descriptor)
{
    auto* owner = reinterpret_cast<hostlib::macho::ThreadLocals*>(descriptor->key);
    return owner->address(descriptor->offset);
}

asm(R"(
    .text
    .p2align 4
    .globl hostlib_macho_thread_local_access
    .hidden hostlib_macho_thread_local_access
    .type hostlib_macho_thread_local_access, @function
hostlib_macho_thread_local_access:
    pushq %rcx
    pushq %rdx
    pushq %rsi
    pushq %r8
    pushq %r9
    pushq %r10
    pushq %r11
    call hostlib_macho_thread_local_address
    popq %r11
    popq %r10
    popq %r9
    popq %r8
    popq %rsi
    popq %rdx
    popq %rcx
    ret
    .size hostlib_macho_thread_local_access, .-hostlib_macho_thread_local_access
)");

namespace hostlib::macho {

namespace {

constexpr size_t kBlockAlignment = 64;

void freeBlock(void* block) { std::free(block); }

}  // namespace

ThreadLocals::ThreadLocals(const MappedImage& image)
{
    uint64_t start = UINT64_MAX, end = 0;
    std::vector<const Section*> descriptors;
    for (const Section& section : image.parsed.sections) {
        if (section.type == section::kThreadLocalRegular || section.type == section::kThreadLocalZeroFill) {
            start = std::min(start, section.address);
            end = std::max(end, section.address + section.size);
        } else if (section.type == section::kThreadLocalVariables) {
            if (section.size % sizeof(ThreadLocalDescriptor))
                throw LoadError("the thread-local descriptors section has a size of " + std::to_string(section.size));
            descriptors.push_back(&section);
        } else if (section.type == section::kThreadLocalInitialiserPointers && section.size) {
            throw LoadError("the image has thread-local initialisers, which this loader does not run");
        }
    }
    if (descriptors.empty())
        return;
    if (start == UINT64_MAX)
        start = end = 0;
    // Descriptor offsets count from the start of the template, laid out as in the image.
    template_.assign(image.address(start), image.address(start) + (end - start));

    if (pthread_key_create(&key_, freeBlock) != 0)
        throw LoadError("no thread key left for the image's thread-local variables");
    haveKey_ = true;
    for (const Section* section : descriptors) {
        auto* descriptor = reinterpret_cast<ThreadLocalDescriptor*>(image.address(section->address));
        for (uint64_t index = 0; index < section->size / sizeof(ThreadLocalDescriptor); ++index, ++descriptor) {
            if (descriptor->offset > template_.size())
                throw LoadError("a thread-local variable lies outside the thread-local data");
            descriptor->access = hostlib_macho_thread_local_access;
            descriptor->key = reinterpret_cast<uint64_t>(this);
            ++descriptorCount_;
        }
    }
}

ThreadLocals::~ThreadLocals()
{
    if (!haveKey_)
        return;
    freeBlock(pthread_getspecific(key_));
    pthread_key_delete(key_);
}

void* ThreadLocals::address(uint64_t offset)
{
    auto* block = static_cast<unsigned char*>(pthread_getspecific(key_));
    if (!block) {
        const size_t size = std::max<size_t>(kBlockAlignment, (template_.size() + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment);
        block = static_cast<unsigned char*>(std::aligned_alloc(kBlockAlignment, size));
        if (!block)
            std::abort();  // the image's code has no way to hear of a failure here
        if (!template_.empty())
            std::memcpy(block, template_.data(), template_.size());
        pthread_setspecific(key_, block);
    }
    return block + offset;
}

}  // namespace hostlib::macho
