// The operating-system services the diagnostics use: environment, the user's documents folder,
// file status and append, local time and a monotonic clock. Paths are narrow strings: UTF-8, or
// on Windows the ANSI code page where a value came from the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fx {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The variable's value when it exists (an empty value included), else nothing. On Windows the
// value is in the ANSI code page.
std::optional<std::string> environmentValue(const char* name);

// The user's documents folder as UTF-8, without a trailing separator; empty when unknown.
// Windows: the shell's personal folder. Linux: $XDG_DOCUMENTS_DIR, else $HOME/Documents.
// macOS: ~/Documents (a sandboxed host's HOME is its container, whose Documents it may write).
std::string userDocumentsFolder();

// True when the status of the file or folder can be read.
bool pathExists(const std::string& path);

// Opens the file for appending in binary mode, writes the text and closes it; false when the
// file cannot be opened or the text not written completely.
bool appendToFile(const std::string& path, const std::string& text);

// The local date and time as "%Y-%m-%d %H:%M:%S".
std::string localTimeText();

// Nanoseconds of a clock that never goes backwards.
int64_t monotonicNanoseconds();

#if defined(_WIN32)
// A narrow path as UTF-16: UTF-8 when it is valid UTF-8, else the ANSI code page, so that a
// profile path taken from the environment still names the right file.
std::wstring widePath(const std::string& path);
#endif

}  // namespace fx
