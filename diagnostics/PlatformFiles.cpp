/*
 * Implements the diagnostics' system calls twice, for Windows and for POSIX, with the clock and
 * time functions at the end common to both. On Windows a file path goes through widePath to UTF-16
 * before it reaches a wide runtime call; elsewhere its bytes are passed on as they are. Failure
 * comes back as an empty string, nullopt or false, and no state is kept between calls.
 */
#include "diagnostics/PlatformFiles.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#if defined(_WIN32)
#include <windows.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>
#else
#include <cstdlib>
#include <sys/stat.h>
#endif

namespace fx {

namespace {

// Taking the array by reference keeps sizeof text at 32 rather than a pointer's size; a four-digit
// year needs 19 characters and the terminator.
bool formatLocalTime(std::time_t seconds, char (&text)[32])
{
    std::tm local{};
#if defined(_WIN32)
    if (localtime_s(&local, &seconds) != 0)
        return false;
#else
    if (!localtime_r(&seconds, &local))
        return false;
#endif
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) != 0;
}

#if defined(_WIN32)

std::wstring toWide(const std::string& text, UINT codePage, DWORD flags)
{
    // The explicit length leaves the terminator out of the count. Empty text makes the call fail
    // with 0, so it ends as an empty result.
    const int length = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(), length) != length)
        return {};
    return wide;
}

std::string toUtf8(const wchar_t* wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // With -1 the count includes the terminator: seven ASCII characters give 8, and 1 means an
    // empty string.
    if (length <= 1)
        return {};
    std::vector<char> text(static_cast<size_t>(length));
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr) != length)
        return {};
    return std::string(text.data());
}

// SHGetFolderPathW, looked up at run time so that the plugin does not link the shell library.
using GetFolderPathW = HRESULT(WINAPI*)(HWND window, int folder, HANDLE token, DWORD flags, LPWSTR path);
constexpr int kPersonalFolder = 5;      // the user's documents
constexpr DWORD kCurrentFolderPath = 0; // the folder's current location, not its default

#endif

}  // namespace

#if defined(_WIN32)

std::wstring widePath(const std::string& path)
{
    if (path.empty())
        return {};
    // The flag makes invalid UTF-8 fail instead of being replaced, and that empty result is what
    // triggers the code page attempt.
    std::wstring wide = toWide(path, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (wide.empty())
        wide = toWide(path, CP_ACP, 0);
    return wide;
}

std::optional<std::string> environmentValue(const char* name)
{
    // An existing but empty variable answers 0 like a missing one; only the error code differs.
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>(std::string());
    std::vector<char> value(needed);
    const DWORD written = GetEnvironmentVariableA(name, value.data(), needed);
    // On success the count excludes the terminator: for "abc", needed is 4 and written is 3. A
    // value that has grown returns its new required size, at least needed.
    if (written >= needed)
        return std::nullopt;  // changed between the two calls
    return std::string(value.data(), written);
}

std::string userDocumentsFolder()
{
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    if (!shell)
        return {};
    std::string folder;
    const auto getFolderPath =
        reinterpret_cast<GetFolderPathW>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    // SHGetFolderPathW takes no buffer size; it expects room for MAX_PATH characters.
    wchar_t path[MAX_PATH] = {};
    if (getFolderPath && SUCCEEDED(getFolderPath(nullptr, kPersonalFolder, nullptr, kCurrentFolderPath, path)))
        folder = toUtf8(path);
    // Unloading comes last because the looked-up function pointer is valid only while the library
    // is loaded.
    FreeLibrary(shell);
    return folder;
}

bool pathExists(const std::string& path)
{
    struct _stat status;
    return _wstat(widePath(path).c_str(), &status) == 0;
}

bool appendToFile(const std::string& path, const std::string& text)
{
    std::FILE* file = _wfopen(widePath(path).c_str(), L"ab");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write; it also flushes the
    // buffer, so its failure means text may be lost.
    return std::fclose(file) == 0 && written;
}

#else

std::optional<std::string> environmentValue(const char* name)
{
    // The text is copied at once, since a later change to the environment can invalidate getenv's
    // pointer.
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// userDocumentsFolder() differs between Linux and macOS: DocumentsFolder_xdg.cpp, _macos.cpp.

bool pathExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

bool appendToFile(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

#endif

std::string localTimeText()
{
    char text[32] = {};
    if (!formatLocalTime(std::time(nullptr), text))
        return {};
    return text;
}

int64_t monotonicNanoseconds()
{
    using namespace std::chrono;
    // The clock's starting point is arbitrary, so only differences between two readings mean
    // anything.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace fx
