/*
 * Gives a path's last extension in lower case and without its dot, so that callers can compare it
 * directly.
 */
#include "FileNames.h"

#include <cctype>

namespace qprender {

std::string lowerExtension(const std::filesystem::path& path)
{
    std::string extension = path.filename().extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace qprender
