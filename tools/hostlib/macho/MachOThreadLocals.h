// The image's thread-local variables. Its code reaches one through a descriptor (access
// function, key, offset) and calls the access function with the descriptor's address; here
// that function finds the calling thread's block of the image's thread-locals, made on the
// thread's first access as a copy of the template (the image's thread-local data sections,
// as they stand after the fixups), and freed when the thread ends.
#pragma once

#include "MachOFixups.h"

#include <pthread.h>

#include <cstddef>
#include <vector>

namespace hostlib::macho {

class ThreadLocals {
public:
    // Copies the template and points every descriptor of the image at this object.
    // Throws LoadError when the sections do not make a template.
    explicit ThreadLocals(const MappedImage& image);
    // Frees the calling thread's block; other threads' blocks stay (they may still be running).
    ~ThreadLocals();
    ThreadLocals(const ThreadLocals&) = delete;
    ThreadLocals& operator=(const ThreadLocals&) = delete;

    void* address(uint64_t offset);
    size_t descriptorCount() const { return descriptorCount_; }

private:
    std::vector<unsigned char> template_;
    size_t descriptorCount_ = 0;
    pthread_key_t key_{};
    bool haveKey_ = false;
};

}  // namespace hostlib::macho
