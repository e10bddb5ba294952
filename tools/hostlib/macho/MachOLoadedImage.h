// One Mach-O image in memory, ready to call: its x86_64 slice mapped, fixed up against the
// libSystem of this process (DarwinLibSystem.h), its thread-local variables set up and its
// initialisers run. Destruction runs what the image registered to run at unload and unmaps it.
#pragma once

#include "MachOImage.h"
#include "MachOThreadLocals.h"

#include <memory>
#include <string>

namespace hostlib::macho {

class LoadedImage {
public:
    // Throws LoadError, with everything already done undone.
    LoadedImage(ParsedImage parsed, const std::string& path);
    ~LoadedImage();
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;

    // An exported function or variable by its C name (without the leading underscore).
    void* symbol(const char* name) const;
    const uint8_t* base() const { return base_; }
    size_t size() const { return span_; }

private:
    void mapSegments();
    void protectSegments();
    void runInitialisers();
    void runTerminators();
    void undoLoad();  // after a failure part way through loading

    ParsedImage parsed_;
    std::string path_;
    uint8_t* base_ = nullptr;
    size_t span_ = 0;
    std::unique_ptr<ThreadLocals> threadLocals_;
    bool initialised_ = false;
};

}  // namespace hostlib::macho
