// What a file name says about its content, read the same way wherever the tools look at one.
#pragma once

#include <filesystem>
#include <string>

namespace qprender {

// "png" for "a/Shot.PNG"; empty for "a/noext", "a.d/noext" and ".hidden".
std::string lowerExtension(const std::filesystem::path& path);

// Whether two names are one file, by any spelling or link, whether it exists yet or not.
bool namesTheSameFile(const std::string& a, const std::string& b);

// Whether following the symbolic links of `path` never ends (a link to itself, a to b to a).
bool isSymbolicLinkLoop(const std::filesystem::path& path);

}  // namespace qprender
