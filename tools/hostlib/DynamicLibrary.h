// A shared library opened by path (UTF-8), its symbols looked up by name, closed on destruction.
// The platform's own loader opens the platform's libraries; on Linux x86_64 a macOS bundle (a
// ".bundle" folder or a Mach-O file) is opened by the Mach-O loader (MachOLibrary.h).
#pragma once

#include <memory>
#include <string>

namespace hostlib {

class DynamicLibrary {
public:
    // Returns null and fills *error (when given) when the library cannot be opened.
    static std::unique_ptr<DynamicLibrary> open(const std::string& path, std::string* error);

    // The exported symbol, or null when the library has none of that name.
    virtual void* symbol(const char* name) const = 0;
    const std::string& path() const { return path_; }

    // Closes the library: no GL work happens here, any plugin clean-up must come first.
    virtual ~DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

protected:
    explicit DynamicLibrary(std::string path) : path_(std::move(path)) {}

private:
    std::string path_;
};

}  // namespace hostlib
