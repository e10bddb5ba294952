/*
 * Reads a path by its spelling and through the file system, taking file-system failures as error
 * codes that become plain answers.
 */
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

bool namesTheSameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    if (a.empty() || b.empty())
        return false;
    // A successful call clears its error code, so each name has its own: with a shared one, the
    // second name's success would erase the first's failure.
    std::error_code failure, otherFailure;
    // equivalent() compares files that exist; an output not yet written falls through to the
    // comparison of resolved paths.
    if (fs::equivalent(a, b, failure) && !failure)
        return true;
    // A relative name whose folders do not exist stays relative in weakly_canonical: made absolute first.
    const fs::path left = fs::weakly_canonical(fs::absolute(a, failure), failure);
    const fs::path right = fs::weakly_canonical(fs::absolute(b, otherFailure), otherFailure);
    return !failure && !otherFailure && left.lexically_normal() == right.lexically_normal();
}

bool isSymbolicLinkLoop(const std::filesystem::path& path)
{
    std::error_code failure;
    const std::filesystem::file_status ignored = std::filesystem::status(path, failure);
    (void)ignored;
    // A path that is missing or unreadable sets another code and gives false.
    return failure == std::errc::too_many_symbolic_link_levels;
}

}  // namespace qprender
