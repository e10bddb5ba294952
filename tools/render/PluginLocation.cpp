/*
 * Picks the plugin to use when none is named: first one beside the tool, then one in the folder
 * above, then the one at the build's path. The result pairs the path with a note, which is empty
 * when the choice needs no explaining.
 */
#include "PluginLocation.h"

#include <algorithm>
#include <filesystem>

namespace qprender {

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& path)
{
    std::error_code failure;
    return fs::is_regular_file(path, failure);
}

// Whether `path` lies inside `folder`, both as the file system resolves them.
bool isInside(const fs::path& path, const fs::path& folder)
{
    std::error_code failure;
    const fs::path inner = fs::weakly_canonical(path, failure);
    const fs::path outer = fs::weakly_canonical(folder, failure);
    if (failure || outer.empty())
        return false;
    // Compares whole path components, so "/opt/tool2" is not inside "/opt/tool". Reaching the end
    // of outer means that all its components matched; a folder therefore counts as inside itself.
    const auto [outerEnd, innerAt] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}

}  // namespace

DefaultPlugin findDefaultPlugin(const std::string& toolFolder, const std::string& buildPlugin)
{
    const fs::path built(buildPlugin);
    const fs::path name = built.filename();
    const bool toolOfThatBuild = !toolFolder.empty() && isInside(toolFolder, built.parent_path());
    if (!toolFolder.empty()) {
        const fs::path beside = fs::path(toolFolder) / name;
        if (isFile(beside))
            return {beside.string(), {}};
        const fs::path above = fs::path(toolFolder).parent_path() / name;
        std::error_code failure;
        // With the tool in /b/bin and its build's plugin at /b/p.so, the file above is that very
        // plugin. It is passed over here so that it is returned further down without a note.
        if (isFile(above) && !(toolOfThatBuild && fs::equivalent(above, built, failure)))
            return {above.string(), "using the plugin " + above.string() + " (none beside the tool)"};
    }
    // The path is returned even though no file is there; the note tells the user what was tried.
    if (!isFile(built))
        return {buildPlugin,
            "no " + name.string() + " beside the tool" + (toolFolder.empty() ? "" : " (in " + toolFolder + ")")
                + (toolOfThatBuild ? "" : " nor in the build that made it (" + buildPlugin + ")")
                + "; name one with --plugin or $QP_PLUGIN"};
    if (toolOfThatBuild)
        return {buildPlugin, {}};
    return {buildPlugin,
        "using the plugin of the build that made this tool, " + buildPlugin + ": there is no " + name.string()
            + " beside the tool" + (toolFolder.empty() ? "" : " (in " + toolFolder + ")")};
}

std::string runningProgramFolder()
{
    std::error_code failure;
    // On Linux this link points to the running executable. If it cannot be read, the result is
    // empty, which findDefaultPlugin treats as no known tool folder.
    const fs::path program = fs::read_symlink("/proc/self/exe", failure);
    return failure ? std::string() : program.parent_path().string();
}

}  // namespace qprender
