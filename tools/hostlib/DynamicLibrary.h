// A shared library opened by path (UTF-8), its symbols looked up by name, closed on destruction.
#pragma once

#include <memory>
#include <string>

namespace hostlib {

class DynamicLibrary {
public:
    // Returns null and fills *error (when given) when the library cannot be opened.
    static std::unique_ptr<DynamicLibrary> open(const std::string& path, std::string* error);

    // The exported symbol, or null when the library has none of that name.
    void* symbol(const char* name) const;
    const std::string& path() const { return path_; }

    // Closes the library: no GL work happens here, any plugin clean-up must come first.
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

private:
    DynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

}  // namespace hostlib
