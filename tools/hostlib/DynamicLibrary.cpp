/*
 * Opens a shared library through LoadLibraryW on Windows and dlopen elsewhere, and wraps the
 * handle in an object that looks up symbols and closes the library when destroyed. Where
 * QP_HOSTLIB_MACHO is defined, a Mach-O path goes to MachOLibrary before dlopen is tried. A failed
 * native open returns null and puts the path and the system's reason in *error when the caller
 * gave one.
 */
#include "DynamicLibrary.h"

#ifdef QP_HOSTLIB_MACHO
#include "MachOLibrary.h"
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>

#include <cstdlib>
#endif

namespace hostlib {

namespace {

// A library of the platform's own format, opened by the platform's loader.
class NativeLibrary final : public DynamicLibrary {
public:
    NativeLibrary(void* handle, std::string path) : DynamicLibrary(std::move(path)), handle_(handle) {}
    ~NativeLibrary() override;
    void* symbol(const char* name) const override;

private:
    // Owned, and not null: both versions of open return before building the object when loading
    // fails.
    void* handle_;
};

}  // namespace

#ifdef _WIN32

namespace {

// Converts in two calls, the first measuring and the second filling. The length is passed
// explicitly, so no terminator is counted: "abc" gives 3. Input that cannot be converted gives an
// empty string, which open treats as a failed load.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

// The code is read first, because later system calls may replace it.
std::string lastErrorText() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast
    // of &text and the LocalFree below.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& path, std::string* error) {
    const std::wstring widePath = widen(path);
    HMODULE module = widePath.empty() ? nullptr : LoadLibraryW(widePath.c_str());
    if (!module) {
        if (error) *error = "cannot load " + path + " (" + lastErrorText() + ")";
        return nullptr;
    }
    return std::make_unique<NativeLibrary>(reinterpret_cast<void*>(module), path);
}

void* NativeLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

NativeLibrary::~NativeLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

#else

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& path, std::string* error) {
#ifdef QP_HOSTLIB_MACHO
    // The Mach-O loader's result is final: if it fails, dlopen is not tried.
    if (MachOLibrary::isMachO(path))
        return MachOLibrary::open(path, error);
#endif
    // RTLD_LOCAL: the plugin's own symbols must not resolve against the host's or another plugin's.
    // QP_HOSTLIB_KEEP_LOADED (set for the leak checker): closing never unmaps the library, so
    // that its process-wide state stays reachable and its allocations keep readable stacks.
    const int keep = std::getenv("QP_HOSTLIB_KEEP_LOADED") ? RTLD_NODELETE : 0;
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | keep);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* reason = dlerror();
        if (error) *error = "cannot load " + path + " (" + (reason ? reason : "unknown reason") + ")";
        return nullptr;
    }
    return std::make_unique<NativeLibrary>(handle, path);
}

void* NativeLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

NativeLibrary::~NativeLibrary() { dlclose(handle_); }

#endif

}  // namespace hostlib
