/*
 * Refuses a render whose output would land on something the run reads, judged by what the paths
 * point to on disk, not by their spelling. One check covers the input, with separate rules for a
 * frame sequence and a single file. The other runs that check first when there is an input, then
 * tests the preset and the plugin. Both fill the error message just when they return false, and
 * they only look at the disk.
 */
#include "OutputSparesInput.h"

#include "FramePattern.h"

#include <filesystem>

namespace qprender {

namespace fs = std::filesystem;

namespace {

bool sameFile(const fs::path& a, const fs::path& b)
{
    // equivalent reports an error for a path that does not exist. Taking the code keeps it from
    // throwing, and the failure counts as "not the same", so a new output name passes.
    std::error_code failure;
    return fs::equivalent(a, b, failure) && !failure;
}

// A bare name such as "a.mp4" has an empty parent path, which names no folder on disk, hence ".".
fs::path folderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

}  // namespace

bool checkOutputSparesInput(const OutputPlan& output, const std::string& input, InputKind inputKind, std::string* error)
{
    const fs::path in(input), out(output.finalPath);
    if (inputKind == InputKind::Sequence) {
        const auto frames = parseFramePattern(in.filename().string());
        // Any output other than a PNG sequence clashes only when its name fits the frame pattern,
        // the file exists and it lies in the input's folder.
        const bool clash = output.kind == OutputKind::PngSequence ? sameFile(out, folderOf(in))
                                                                  : frames && frames->matches(out.filename().string())
                && fs::exists(out) && sameFile(folderOf(out), folderOf(in));
        if (clash) {
            *error = "the output " + output.finalPath + " would replace the input sequence " + input
                + "; choose another output";
            return false;
        }
        return true;
    }
    if (output.kind == OutputKind::PngSequence ? sameFile(out, folderOf(in)) : sameFile(out, in)) {
        *error = output.kind == OutputKind::PngSequence
            ? "the output folder " + output.finalPath + " holds the input " + input
                + ", and a PNG sequence replaces its whole folder; choose another folder"
            : "the output " + output.finalPath + " is the input " + input + " itself; choose another output name";
        return false;
    }
    return true;
}

bool checkOutputSparesReadFiles(
    const OutputPlan& output, const std::string& input, InputKind inputKind, const ReadFiles& read, std::string* error)
{
    if (!input.empty() && !checkOutputSparesInput(output, input, inputKind, error))
        return false;
    const fs::path out(output.finalPath);
    for (const auto& [path, role] : {std::pair{read.preset, "preset"}, std::pair{read.plugin, "plugin"}}) {
        if (path.empty())
            continue;
        // The folder is compared for a PNG sequence because that output takes the place of the
        // whole folder.
        const bool clash = output.kind == OutputKind::PngSequence ? sameFile(out, folderOf(path)) : sameFile(out, path);
        if (clash) {
            *error = std::string("the output ") + output.finalPath
                + (output.kind == OutputKind::PngSequence ? " is the folder of the " : " is the ") + role + " " + path
                + "; choose another output";
            return false;
        }
    }
    return true;
}

}  // namespace qprender
