// Files and streams. The image reaches the standard streams through libSystem variables that
// hold FILE pointers (here glibc's streams, which it passes back unread); Darwin's struct stat
// has its own layout (the 64-bit inode form, "$INODE64"); its strerror_r is the POSIX one.
#include "DarwinShims.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int __xpg_strerror_r(int number, char* buffer, size_t size);

namespace hostlib::macho::darwin {

namespace {

FILE* standardInput = stdin;
FILE* standardOutput = stdout;
FILE* standardError = stderr;

struct DarwinTime {
    int64_t seconds, nanoseconds;
};

// Darwin's struct stat with 64-bit inode numbers, 144 bytes.
struct DarwinStat {
    int32_t device;
    uint16_t mode;
    uint16_t links;
    uint64_t inode;
    uint32_t user, group;
    int32_t specialDevice;
    DarwinTime accessed, modified, changed, born;
    int64_t size;
    int64_t blocks;
    int32_t blockSize;
    uint32_t flags, generation;
    int32_t spare;
    int64_t moreSpare[2];
};
static_assert(sizeof(DarwinStat) == 144);
static_assert(offsetof(DarwinStat, accessed) == 32 && offsetof(DarwinStat, size) == 96);

// The file type bits and permission bits of st_mode are the same on both systems.
void toDarwin(const struct stat& from, DarwinStat* to)
{
    std::memset(to, 0, sizeof *to);
    to->device = static_cast<int32_t>(from.st_dev);
    to->mode = static_cast<uint16_t>(from.st_mode);
    to->links = static_cast<uint16_t>(from.st_nlink);
    to->inode = from.st_ino;
    to->user = from.st_uid;
    to->group = from.st_gid;
    to->specialDevice = static_cast<int32_t>(from.st_rdev);
    to->accessed = {from.st_atim.tv_sec, from.st_atim.tv_nsec};
    to->modified = {from.st_mtim.tv_sec, from.st_mtim.tv_nsec};
    to->changed = {from.st_ctim.tv_sec, from.st_ctim.tv_nsec};
    to->born = to->changed;  // Linux's stat has no birth time
    to->size = from.st_size;
    to->blocks = from.st_blocks;
    to->blockSize = static_cast<int32_t>(from.st_blksize);
}

int statPath(const char* path, DarwinStat* result)
{
    struct stat status;
    if (::stat(path, &status) != 0)
        return -1;
    toDarwin(status, result);
    return 0;
}

int statLink(const char* path, DarwinStat* result)
{
    struct stat status;
    if (::lstat(path, &status) != 0)
        return -1;
    toDarwin(status, result);
    return 0;
}

int statDescriptor(int descriptor, DarwinStat* result)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return -1;
    toDarwin(status, result);
    return 0;
}

template <typename Function> void* address(Function* function) { return reinterpret_cast<void*>(function); }

}  // namespace

void addFileShims(SymbolTable& table)
{
    table["___stdinp"] = &standardInput;
    table["___stdoutp"] = &standardOutput;
    table["___stderrp"] = &standardError;
    table["_stat$INODE64"] = address(statPath);
    table["_lstat$INODE64"] = address(statLink);
    table["_fstat$INODE64"] = address(statDescriptor);
    table["_strerror_r"] = address(__xpg_strerror_r);
    table["_strerror"] = address(strerror);
}

}  // namespace hostlib::macho::darwin
