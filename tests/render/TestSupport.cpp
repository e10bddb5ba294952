/*
 * Gives tests scratch folders, file helpers, a file system small enough to fill up, and child
 * programs run to their end. SmallDisk and runProgram both rest on TempFolder: one mounts a tmpfs
 * over such a folder, the other sends standard error to a file in it and reads that back after the
 * program has ended. The private mount namespace is tried for once, and the outcome is shared by
 * all disks in the process. A disk that cannot be set up keeps the reason as text instead of
 * throwing.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace qprender::test {

TempFolder::TempFolder()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so this must be a writable string, and the changed text
    // becomes the path. An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qp-render-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code failure;
    // A test may have locked a folder; its owner may still remove it once it is writable again.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, failure))
        if (entry.is_directory(failure) && !entry.is_symlink(failure))
            std::filesystem::permissions(
                entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, failure);
    std::filesystem::remove_all(path_, failure);
}

std::vector<std::string> folderEntries(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(path, failure))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets a test compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

bool pathExists(const std::string& path)
{
    std::error_code failure;
    // The link itself is looked at, not its target, so a dangling symbolic link counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, failure));
}

// The stream is a temporary, closed at the end of the statement, so the content is written out
// before the caller goes on.
void writeFile(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string tinyPng()
{
    static const char kBytes[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01"
                                 "\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41"
                                 "\x54\x78\xda\x63\x64\x60\xf8\x5f\x0f\x00\x02\x87\x01\x80\xeb\x47\xba\x92\x00\x00"
                                 "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The length is passed because the bytes include zeros; the 1 taken off is the terminator that
    // the literal adds.
    return std::string(kBytes, sizeof kBytes - 1);
}

namespace {

// Once per process: a mount namespace of its own, whose mounts nobody else sees. As root the
// mount namespace alone; otherwise a user namespace too, which needs a single-threaded process.
bool enterPrivateMounts(std::string* whyNot)
{
    static int state = 0;  // 0 not tried, 1 entered, -1 failed
    static std::string reason;
    if (state == 0) {
        // Read before unshare: in a new user namespace without a map, these calls would no longer
        // return the outer ids.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        const int flags = uid == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER;
        if (::unshare(flags) != 0) {
            reason = std::string("cannot make a private mount namespace: ") + std::strerror(errno);
        } else {
            if (uid != 0) {
                // The kernel refuses an unprivileged gid_map until setgroups is denied, so this
                // comes first. A map of "0 1000 1" makes outer user 1000 appear as user 0 inside,
                // for one id.
                writeFile("/proc/self/setgroups", "deny");
                writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
                writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
            }
            // Mounts made here must not travel back to the rest of the system.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                reason = std::string("cannot make the mounts private: ") + std::strerror(errno);
        }
        state = reason.empty() ? 1 : -1;
    }
    *whyNot = reason;
    return state == 1;
}

}  // namespace

SmallDisk::SmallDisk(size_t bytes)
{
    if (!enterPrivateMounts(&whyNot_))
        return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("qp-test-disk", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        whyNot_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    // This runs before folder_ is destroyed, because a mount point cannot be removed. MNT_DETACH
    // takes the disk away even while files on it are open.
    if (mounted_)
        ::umount2(folder_.path().c_str(), MNT_DETACH);
}

void SmallDisk::fill(size_t bytesLeft)
{
    struct statvfs disk { };
    if (::statvfs(folder_.path().c_str(), &disk) != 0)
        return;
    const uint64_t free = uint64_t(disk.f_bavail) * disk.f_frsize;
    if (free <= bytesLeft)
        return;
    // Appending lets a later call with a smaller bytesLeft grow the same file. With 1048576 bytes
    // free and 65536 to leave, 983040 zeros are added.
    const int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::vector<char> zeros(free - bytesLeft, '\0');
    [[maybe_unused]] const ssize_t written = ::write(fd, zeros.data(), zeros.size());
    ::close(fd);
}

ProgramRun runProgram(const std::vector<std::string>& argv)
{
    ProgramRun run;
    const TempFolder scratch;
    // A file, unlike a pipe, cannot fill up and block the child while the parent only waits.
    const std::string errorsPath = scratch / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A program that could not be started leaves status at -1 and errors empty.
    if (failed != 0)
        return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.errors = readFile(errorsPath);
    return run;
}

std::string plainText(const std::string& text)
{
    std::string plain;
    // The cast matters because isalnum is undefined for negative char values. "s_%04d.png" becomes
    // "s__04d_png".
    for (char c : text)
        plain += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return plain;
}

// The index keeps names apart when texts are equal: "%d.png" as cases 2 and 6 gives "2__d_png" and
// "6__d_png".
std::string caseName(size_t index, const std::string& text) { return std::to_string(index) + "_" + plainText(text); }

}  // namespace qprender::test
