/*
 * Derives the user's Documents path from the environment.
 */
#include "diagnostics/PlatformFiles.h"

#include <cstdlib>

namespace fx {

std::string userDocumentsFolder()
{
    // An empty HOME would otherwise yield "/Documents" at the root.
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/Documents";
    return {};
}

}  // namespace fx
