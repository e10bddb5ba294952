#include "FileNames.h"

#include <cctype>
#include <system_error>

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

bool isSymbolicLinkLoop(const std::filesystem::path& path)
{
    std::error_code failure;
    const std::filesystem::file_status ignored = std::filesystem::status(path, failure);
    (void)ignored;
    return failure == std::errc::too_many_symbolic_link_levels;
}

}  // namespace qprender
