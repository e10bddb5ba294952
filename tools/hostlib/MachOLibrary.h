// A macOS plugin run in this Linux process, as wine runs the Windows DLL: its x86_64 slice is
// loaded by a Mach-O loader of our own (macho/), its libSystem imports bound to the machine's C
// library with shims where Darwin's binary interface differs, and OpenGL.framework bound to the
// machine's GL. Opening the same file twice gives the same image, as dyld and dlopen do.
//
// What this does not prove: that Apple's dyld loads the bundle (it checks the signature, and
// binds lazily), that the bundle works with Apple's GL (a 4.1 core profile with Apple's
// extensions and driver; here the machine's Mesa), or anything about the arm64 slice, which
// never runs here. Exceptions thrown inside the image cannot be unwound (its unwind tables are
// not registered with this process's unwinder): the process stops with a message instead.
#pragma once

#include "DynamicLibrary.h"

#include <memory>
#include <string>

namespace hostlib {

namespace macho {
class LoadedImage;
}

class MachOLibrary final : public DynamicLibrary {
public:
    // A ".bundle" folder, or a file that starts like a Mach-O or universal binary.
    static bool isMachO(const std::string& path);
    // The executable a bundle folder runs (Contents/MacOS/ and the name its Info.plist gives,
    // else the folder's own name); a file is its own executable.
    static std::string executableOf(const std::string& path);
    static std::unique_ptr<DynamicLibrary> open(const std::string& path, std::string* error);

    void* symbol(const char* name) const override;
    ~MachOLibrary() override;

private:
    MachOLibrary(std::shared_ptr<macho::LoadedImage> image, std::string path);
    std::shared_ptr<macho::LoadedImage> image_;
};

}  // namespace hostlib
