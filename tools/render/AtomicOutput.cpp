/*
 * Turns an output name into a checked plan, then has the output written under a temporary name and
 * moves it into place at the end. The plan functions work out the kind and final path and refuse,
 * before rendering starts, what could not be replaced. The order is plan, clearLeftovers(),
 * begin(), writing to writePath(), then commit(); destruction without commit() removes the
 * temporary. begin() puts the process id into the temporary's name, and clearLeftovers() in a
 * later run reads it back from there. commit(), abandon() and the destructor share finished_, so
 * that the temporary is dealt with once.
 */
#include "AtomicOutput.h"

#include "FileNames.h"
#include "NumberParsing.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace qprender {

namespace fs = std::filesystem;

namespace {

const char* const kDefaultSequencePattern = "%04d.png";

struct PathParts {
    std::string folder;  // "." when the path has none
    std::string name;
};

// A bare "out.png" gives {".", "out.png"} and "/out.png" gives {"/", "out.png"}, so callers can
// join folder and name without checking for an empty folder. A trailing slash leaves the name
// empty: "out/" gives {"out", ""}.
PathParts splitPath(const std::string& path)
{
    const fs::path p(path);
    return {p.has_parent_path() ? p.parent_path().string() : std::string("."), p.filename().string()};
}

// Follows symbolic links; an error, such as a folder on the way that cannot be searched, counts as
// no folder.
bool isDirectory(const std::string& path)
{
    std::error_code failure;
    return fs::is_directory(path, failure);
}

// symlink_status() looks at the link itself, so a link whose target is missing still counts as
// existing.
bool exists(const std::string& path)
{
    std::error_code failure;
    return fs::exists(fs::symlink_status(path, failure));
}

// Removes a folder this tool filled, with what is in it.
void removeFolder(const std::string& path)
{
    std::error_code failure;
    fs::remove_all(path, failure);
}

// mkstemp/mkdtemp make private files; outputs get the usual permissions.
mode_t withUmask(mode_t mode)
{
    // umask() cannot read the mask without setting it, so it is set to 0 and put back at once.
    // With a mask of 022, 0666 becomes 0644 and 0777 becomes 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask;
}

// ".NAME.partial-": a long NAME is cut, so that the temporary's name still fits in a folder entry.
std::string temporaryPrefix(const std::string& name, const char* role)
{
    // A name of 180 bytes or more gives a prefix of 190 bytes with the role "partial" (1 + 180 + 1
    // + 7 + 1); a seven-digit process id and "-XXXXXX" bring it to 204, under the usual limit of
    // 255. clearLeftovers() finds old temporaries through this same prefix.
    return "." + name.substr(0, 180) + "." + role + "-";
}

// The process id in the name lets a later run tell a dead run's leftover from a live one's.
std::string temporaryTemplate(const std::string& finalPath, const char* role)
{
    const PathParts parts = splitPath(finalPath);
    return parts.folder + "/" + temporaryPrefix(parts.name, role) + std::to_string(::getpid()) + "-XXXXXX";
}

// Written data can still fail to reach the disk (a full disk found at write-back): it is flushed
// and its error taken before the rename publishes it.
bool flushToDisk(const std::string& path, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        // Closed only after the message is built, since close() may change errno.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// A folder's files are flushed one by one and the folder itself last: fsync() on a file does not
// cover its entry in the folder.
bool flushWritten(const std::string& path, bool folder, std::string* error)
{
    if (!folder)
        return flushToDisk(path, error);
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, failure))
        if (!flushToDisk(entry.path().string(), error))
            return false;
    return flushToDisk(path, error);
}

// Signal 0 delivers nothing and only tests whether the process could be signalled. EPERM means
// that it exists but belongs to another user, so it counts as running.
bool processIsRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Passes when nothing exists at the final path, or when the folder is empty or holds only regular
// files whose names match the plan's pattern. It runs while planning and again in commit(),
// because other files may arrive during the render.
bool checkReplaceableFolder(const OutputPlan& plan, std::string* error)
{
    if (!exists(plan.finalPath))
        return true;
    if (!isDirectory(plan.finalPath)) {
        *error = "output " + plan.finalPath + " exists and is not a folder";
        return false;
    }
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(plan.finalPath, failure)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeFailure;
        // is_regular_file() follows links and would accept a link to a file, so links are refused
        // separately.
        if (!plan.pattern.matches(name) || !entry.is_regular_file(typeFailure) || entry.is_symlink(typeFailure)) {
            *error = "output folder " + plan.finalPath + " already holds other files (such as \"" + name
                + "\"); choose a new folder or empty it";
            return false;
        }
    }
    // When the folder cannot be opened the loop runs zero times, just as for an empty folder; this
    // test keeps it from being accepted as replaceable.
    if (failure) {
        *error = "cannot read the output folder " + plan.finalPath + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The name of what the output replaces: a symbolic link stands for its target, so that the
// rename at the end replaces the target and not the link.
bool followLink(std::string* path, std::string* error)
{
    std::error_code failure;
    if (!fs::is_symlink(fs::symlink_status(*path, failure)))
        return true;
    const fs::path target = fs::canonical(*path, failure);
    // Asked before failure is looked at, because canonical() fails for a loop as well and the
    // message below would call the target missing.
    if (isSymbolicLinkLoop(*path)) {
        *error = "output " + *path + " is a loop of symbolic links (following them never ends at a file); remove "
            + "the link or name another output";
        return false;
    }
    if (failure) {
        *error = "output " + *path + " is a symbolic link to " + fs::read_symlink(*path, failure).string()
            + ", which does not exist";
        return false;
    }
    *path = target.string();
    return true;
}

// The current or parent folder, or the root: a folder the output cannot replace.
bool namesAFolderInUse(const std::string& folder)
{
    // Normalising first catches other spellings: "a/.." becomes "." and "/" has no filename. This
    // looks at the text alone; checkPlannedOutput() compares with the real current folder.
    const fs::path name = fs::path(folder).lexically_normal().filename();
    return folder.empty() || name.empty() || name == "." || name == "..";
}

// rename() would refuse a name the file system cannot hold only at the very end of the run.
bool checkNameFits(const std::string& path, std::string* error)
{
    const PathParts parts = splitPath(path);
    const long nameMax = ::pathconf(parts.folder.c_str(), _PC_NAME_MAX);
    // pathconf() gives -1 when it fails or when there is no fixed limit; 255 is used then.
    const size_t limit = nameMax > 0 ? static_cast<size_t>(nameMax) : 255;
    if (parts.name.size() > limit) {
        *error = "the output name " + parts.name + " is " + std::to_string(parts.name.size())
            + " bytes long; the file system of " + parts.folder + " takes at most " + std::to_string(limit);
        return false;
    }
    // PATH_MAX counts the terminating null byte, hence the >= here and the "- 1" in the message.
    if (path.size() >= PATH_MAX) {
        *error = "the output path is " + std::to_string(path.size()) + " bytes long; at most "
            + std::to_string(PATH_MAX - 1) + " are possible";
        return false;
    }
    return true;
}

bool checkParentFolder(const std::string& parent, std::string* error)
{
    if (!isDirectory(parent)) {
        *error = "the folder " + parent + " (where the output goes) does not exist";
        return false;
    }
    // Creating and renaming entries takes write and search permission on the folder, whatever the
    // permissions of an earlier output file are.
    if (::access(parent.c_str(), W_OK | X_OK) != 0) {
        *error = "the folder " + parent + " (where the output goes) cannot be written to: " + std::strerror(errno);
        return false;
    }
    return true;
}

// What an output of any kind must pass once its name has been read.
bool checkPlannedOutput(OutputPlan* plan, std::string* error)
{
    // Goes first because it may rewrite finalPath: the checks below, and later the folder that
    // holds the temporary, must be those of the link's target.
    if (!followLink(&plan->finalPath, error))
        return false;
    std::error_code statusFailure;
    const fs::file_status existing = fs::status(plan->finalPath, statusFailure);
    // A rename would put a plain file in the place of a device or pipe instead of writing to it.
    if (fs::exists(existing) && !fs::is_regular_file(existing) && !fs::is_directory(existing)) {
        *error = "output " + plan->finalPath + " is not a regular file (a device, pipe or socket); name a file";
        return false;
    }

    if (!checkParentFolder(splitPath(plan->finalPath).folder, error) || !checkNameFits(plan->finalPath, error))
        return false;
    if (plan->kind == OutputKind::PngSequence) {
        // "../o/" from inside o is the current folder under another name.
        std::error_code failure;
        if (fs::equivalent(plan->finalPath, fs::current_path(failure), failure) && !failure) {
            *error = "the output " + plan->finalPath + " is the current folder: a PNG sequence replaces its whole "
                + "folder; name a new folder, such as out/";
            return false;
        }
        return checkReplaceableFolder(*plan, error);
    }
    if (isDirectory(plan->finalPath)) {
        *error = "output " + plan->finalPath + " is a folder";
        return false;
    }
    return true;
}

}  // namespace

std::optional<OutputKind> videoOutputKind(const std::string& extension)
{
    if (extension == "mp4")
        return OutputKind::Mp4;
    if (extension == "mov")
        return OutputKind::Mov;
    if (extension == "webm")
        return OutputKind::WebM;
    return std::nullopt;
}

bool planOutput(const std::string& name, OutputPlan* plan, std::string* error)
{
    if (name.empty()) {
        *error = "the output name is empty";
        return false;
    }
    if (name == "-") {
        // Elsewhere "-" is standard output, which takes no PNG sequence or video of this tool.
        *error = "the output \"-\" would be standard output, which this tool does not write to; name a file or "
                 "folder (./- for one called -)";
        return false;
    }
    std::string folderPath;
    std::string filePattern;
    if (name.back() == '/') {
        // "out//" becomes "out". For "/" nothing is found, and npos + 1 wraps to 0, so folderPath
        // is empty and is refused below.
        folderPath = name.substr(0, name.find_last_not_of('/') + 1);
        filePattern = kDefaultSequencePattern;
    } else {
        const PathParts parts = splitPath(name);
        const std::string extension = lowerExtension(parts.name);
        const std::optional<OutputKind> video = videoOutputKind(extension);
        // A video extension wins over a frame pattern: "a%04d.mp4" is one video with that literal
        // name.
        if (!video && looksLikeFramePattern(parts.name)) {
            if (!parseFramePattern(parts.name) || extension != "png") {
                *error = "a numbered output is a PNG name with one %d or %0Nd, such as out/%04d.png, not " + name;
                return false;
            }
            folderPath = parts.folder;
            filePattern = parts.name;
        } else if ((video || extension == "png") && isDirectory(name)) {
            *error = "output " + name + " is an existing folder, and a ." + extension
                + " output is one file; to write a PNG sequence into that folder, give " + name + "/";
            return false;
        } else if (video) {
            plan->kind = *video;
            plan->finalPath = name;
        } else if (extension == "png") {
            plan->kind = OutputKind::PngStill;
            plan->finalPath = name;
        } else if (extension.empty() || isDirectory(name)) {
            // The extension is neither a video's nor png by now. An existing folder with a dot in
            // its name, such as "shots.v2", is accepted here; if no such folder exists, the name
            // falls to the error below.
            folderPath = name;
            filePattern = kDefaultSequencePattern;
            if (!isDirectory(name) && !namesAFolderInUse(name))
                plan->note = name + " has no extension: the frames go into a new folder " + name + "/ as " + name
                    + "/0000.png and on (end the name in .mp4, .mov or .webm for a video)";
        } else {
            *error = "cannot tell what to write from the name " + name
                + ": use name.mp4, name.mov, name.webm, name.png, a folder/ or folder/%04d.png";
            return false;
        }
    }

    // Only the branches that chose a sequence set filePattern; the single-file branches have
    // already filled in kind and finalPath.
    if (!filePattern.empty()) {
        if (namesAFolderInUse(folderPath) || folderPath == "/") {
            *error = "the output cannot be the folder \"" + (folderPath.empty() ? name : folderPath)
                + "\" itself: a PNG sequence replaces its whole folder; name a new folder, such as out/";
            return false;
        }
        plan->kind = OutputKind::PngSequence;
        plan->finalPath = folderPath;
        plan->filePattern = filePattern;
        // The dereference relies on a pattern that parses: one taken from the name has passed
        // parseFramePattern() above, and kDefaultSequencePattern must stay valid too.
        plan->pattern = *parseFramePattern(filePattern);
    }
    return checkPlannedOutput(plan, error);
}

bool planOtherFile(const std::string& name, OutputPlan* plan, std::string* error)
{
    if (name.empty()) {
        *error = "the output name is empty";
        return false;
    }
    if (isDirectory(name)) {
        *error = name + " is a folder";
        return false;
    }
    // Set before checkPlannedOutput(), which picks its checks by kind; a plan starts as
    // PngSequence and would otherwise be checked as a folder.
    plan->kind = OutputKind::OtherFile;
    plan->finalPath = name;
    return checkPlannedOutput(plan, error);
}

bool planPngFile(const std::string& name, OutputPlan* plan, std::string* error)
{
    const std::string extension = lowerExtension(splitPath(name).name);
    if (extension != "png") {
        *error = "a screenshot is a PNG file: its name ends in .png, not " + (name.empty() ? "\"\"" : name)
            + (extension.empty() ? "" : " (a ." + extension + " would hold PNG bytes under the wrong name)");
        return false;
    }
    if (isDirectory(name)) {
        *error = name + " is a folder";
        return false;
    }
    // Only a pattern that parses is refused here. One that merely looks like a pattern goes on to
    // planOutput(), whose message explains the right form.
    if (looksLikeFramePattern(splitPath(name).name) && parseFramePattern(splitPath(name).name)) {
        *error = "a screenshot is one file, not a numbered name such as " + name;
        return false;
    }
    return planOutput(name, plan, error);
}

// Call this before begin(): afterwards this process's own temporary would be reported as another
// render that is running.
std::vector<std::string> clearLeftovers(const OutputPlan& plan)
{
    std::vector<std::string> notes;
    const PathParts parts = splitPath(plan.finalPath);
    const std::string partial = temporaryPrefix(parts.name, "partial"), old = temporaryPrefix(parts.name, "old");
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(parts.folder, failure)) {
        const std::string name = entry.path().filename().string();
        const std::string shown = (fs::path(parts.folder) / name).string();
        if (name.compare(0, old.size(), old) == 0) {
            // Moved aside while an earlier output was being replaced: it may be the only copy.
            notes.push_back("an earlier render was stopped while replacing the output; " + shown
                + " may hold the earlier output: look at it, then remove it");
            continue;
        }
        if (name.compare(0, partial.size(), partial) != 0)
            continue;
        // For the output "a.png", a leftover ".a.png.partial-1234-k3Xz9Q" leaves "1234-k3Xz9Q"
        // here, and the part before the first dash gives process 1234.
        const std::string rest = name.substr(partial.size());
        const auto pid = parseWholeNumber(std::string_view(rest).substr(0, rest.find('-')));
        if (!pid || rest.find('-') == std::string::npos) {
            // Without a process id there is no telling whether the writer still runs, so the
            // leftover is reported and kept.
            notes.push_back("an earlier render left " + shown + " behind; remove it if no render is running");
        } else if (*pid <= 0x7fffffff && processIsRunning(static_cast<pid_t>(*pid))) {
            notes.push_back("another render to " + plan.finalPath + " seems to be running (process "
                + std::to_string(*pid) + ", writing " + shown + ")");
        } else {
            // Reached when the process has ended, or when the number is above 0x7fffffff and does
            // not fit a 32-bit pid_t. remove_all() takes both a file and a sequence's folder.
            fs::remove_all(entry.path(), failure);
            notes.push_back(failure
                    ? "cannot remove " + shown + ", which an interrupted render left: " + failure.message()
                    : "removed " + shown + ", which an interrupted render left");
        }
    }
    return notes;
}

std::unique_ptr<AtomicOutput> AtomicOutput::begin(const OutputPlan& plan, std::string* error)
{
    // The temporary goes into the final path's own folder because rename() works only within one
    // file system.
    std::string path = temporaryTemplate(plan.finalPath, "partial");
    // mkstemp() and mkdtemp() replace the XXXXXX in place, so they need a writable,
    // null-terminated copy; afterwards the buffer holds the real name.
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    if (plan.kind == OutputKind::PngSequence) {
        if (!::mkdtemp(buffer.data())) {
            *error = "cannot create a folder beside " + plan.finalPath + ": " + std::strerror(errno);
            return nullptr;
        }
        ::chmod(buffer.data(), withUmask(0777));
    } else {
        // Creating the file reserves its name; the descriptor is closed again because the writer
        // opens the file by its path.
        const int fd = ::mkstemp(buffer.data());
        if (fd < 0) {
            *error = "cannot create a file beside " + plan.finalPath + ": " + std::strerror(errno);
            return nullptr;
        }
        ::fchmod(fd, withUmask(0666));
        ::close(fd);
    }
    return std::unique_ptr<AtomicOutput>(new AtomicOutput(plan, buffer.data()));
}

AtomicOutput::~AtomicOutput()
{
    if (!finished_)
        abandon();
}

std::string AtomicOutput::writePath() const
{
    return plan_.kind == OutputKind::PngSequence ? sequencePath(temporaryPath_, plan_.filePattern) : temporaryPath_;
}

bool AtomicOutput::commit(std::string* error)
{
    // abandon() sets finished_ as well, so a commit() after it ends here too.
    if (finished_) {
        *error = "the output was already finished";
        return false;
    }
    if (!flushWritten(temporaryPath_, plan_.kind == OutputKind::PngSequence, error)) {
        abandon();
        return false;
    }
    // rename() does not replace a folder that holds files, so a sequence whose folder already
    // exists takes the longer way below.
    if (plan_.kind != OutputKind::PngSequence || !exists(plan_.finalPath)) {
        // rename() replaces an earlier file in one step.
        if (::rename(temporaryPath_.c_str(), plan_.finalPath.c_str()) != 0) {
            *error = "cannot rename " + temporaryPath_ + " to " + plan_.finalPath + ": " + std::strerror(errno);
            abandon();
            return false;
        }
        finished_ = true;
        return true;
    }

    // An earlier sequence folder: moved aside, the new one moved in, the old one removed.
    if (!checkReplaceableFolder(plan_, error)) {
        abandon();
        return false;
    }
    std::string aside = temporaryTemplate(plan_.finalPath, "old");
    std::vector<char> buffer(aside.begin(), aside.end());
    buffer.push_back('\0');
    // mkdtemp() reserves a unique empty folder, and rename() may put a folder in the place of an
    // empty one. If the move fails, rmdir() clears the reserved folder; it cannot remove one that
    // holds files.
    if (!::mkdtemp(buffer.data()) || ::rename(plan_.finalPath.c_str(), buffer.data()) != 0) {
        *error = "cannot move the earlier " + plan_.finalPath + " aside: " + std::strerror(errno);
        ::rmdir(buffer.data());
        abandon();
        return false;
    }
    aside = buffer.data();
    // Between the two renames nothing exists under the final name. A run stopped at this point
    // leaves the earlier frames in the "old" folder, which clearLeftovers() reports but does not
    // remove. If this rename fails, the earlier folder is moved back.
    if (::rename(temporaryPath_.c_str(), plan_.finalPath.c_str()) != 0) {
        *error = "cannot rename " + temporaryPath_ + " to " + plan_.finalPath + ": " + std::strerror(errno);
        ::rename(aside.c_str(), plan_.finalPath.c_str());
        abandon();
        return false;
    }
    // Comes last, so that the earlier frames exist until the new ones are in place. A failure does
    // not fail the commit; what remains is reported by a later clearLeftovers().
    removeFolder(aside);
    finished_ = true;
    return true;
}

void AtomicOutput::abandon()
{
    if (finished_)
        return;
    // Makes a later commit(), abandon() or destructor leave the path alone.
    finished_ = true;
    if (plan_.kind == OutputKind::PngSequence)
        removeFolder(temporaryPath_);
    else
        ::unlink(temporaryPath_.c_str());
}

}  // namespace qprender
