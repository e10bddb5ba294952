#include "Subprocess.h"

#include "Interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qprender {

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Owns the spawn attribute and file-action objects for the length of one start().
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// The child leads a process group of its own: whatever it started goes with it.
void killGroup(pid_t pid)
{
    if (::kill(-pid, SIGKILL) != 0)
        ::kill(pid, SIGKILL);
}

}  // namespace

std::unique_ptr<Subprocess> Subprocess::start(
    const std::vector<std::string>& argv, Stream input, Stream output, std::string* error, Errors errors)
{
    if (argv.empty()) {
        if (error)
            *error = "no program to start";
        return nullptr;
    }
    // Close-on-exec everywhere: a later child must not hold an earlier child's pipe open.
    int inputPipe[2] = {-1, -1}, outputPipe[2] = {-1, -1};
    if ((input == Stream::Piped && ::pipe2(inputPipe, O_CLOEXEC) != 0)
        || (output == Stream::Piped && ::pipe2(outputPipe, O_CLOEXEC) != 0)) {
        if (error)
            *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        for (int* fd : {&inputPipe[0], &inputPipe[1], &outputPipe[0], &outputPipe[1]})
            closeFd(*fd);
        return nullptr;
    }
    // In memory, not on disk: the messages of a child that failed on a full disk still fit.
    int errorsFd = -1;
    if (errors == Errors::Kept && (errorsFd = ::memfd_create("child-errors", MFD_CLOEXEC)) < 0) {
        if (error)
            *error = std::string("cannot keep the messages of ") + argv[0] + ": " + std::strerror(errno);
        for (int* fd : {&inputPipe[0], &inputPipe[1], &outputPipe[0], &outputPipe[1]})
            closeFd(*fd);
        return nullptr;
    }

    SpawnSetup setup;
    if (input == Stream::Piped)
        posix_spawn_file_actions_adddup2(&setup.actions, inputPipe[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == Stream::Piped)
        posix_spawn_file_actions_adddup2(&setup.actions, outputPipe[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errorsFd >= 0)
        posix_spawn_file_actions_adddup2(&setup.actions, errorsFd, STDERR_FILENO);

    sigset_t defaults, noneBlocked;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &noneBlocked);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> arguments;
    for (const std::string& arg : argv)
        arguments.push_back(const_cast<char*>(arg.c_str()));
    arguments.push_back(nullptr);

    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, arguments[0], &setup.actions, &setup.attributes, arguments.data(), environ);
    closeFd(inputPipe[0]);
    closeFd(outputPipe[1]);
    if (failed != 0) {
        if (error)
            *error = "cannot start " + argv[0] + ": " + std::strerror(failed);
        closeFd(inputPipe[1]);
        closeFd(outputPipe[0]);
        closeFd(errorsFd);
        return nullptr;
    }
    return std::unique_ptr<Subprocess>(new Subprocess(pid, inputPipe[1], outputPipe[0], errorsFd, argv[0]));
}

Subprocess::Subprocess(pid_t pid, int inputFd, int outputFd, int errorsFd, std::string program)
    : pid_(pid), inputFd_(inputFd), outputFd_(outputFd), errorsFd_(errorsFd), program_(std::move(program))
{
}

Subprocess::~Subprocess()
{
    terminate();
    closeFd(errorsFd_);
}

std::string Subprocess::keptErrors() const
{
    if (errorsFd_ < 0)
        return {};
    constexpr off_t kKept = 4096;
    const off_t size = ::lseek(errorsFd_, 0, SEEK_END);
    if (size <= 0)
        return {};
    const off_t from = size > kKept ? size - kKept : 0;
    std::string text(static_cast<size_t>(size - from), '\0');
    const ssize_t got = ::pread(errorsFd_, text.data(), text.size(), from);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

Subprocess::ReadResult Subprocess::readExactly(void* buffer, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        if (outputFd_ < 0 || interruptRequested())
            return ReadResult::Failed;
        const ssize_t got = ::read(outputFd_, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ReadResult::Failed;
        if (got == 0)
            return done == 0 ? ReadResult::EndOfStream : ReadResult::Failed;
        done += static_cast<size_t>(got);
    }
    return ReadResult::Complete;
}

std::string Subprocess::readAll()
{
    std::string text;
    char chunk[4096];
    while (outputFd_ >= 0 && !interruptRequested()) {
        const ssize_t got = ::read(outputFd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

bool Subprocess::writeAll(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        if (inputFd_ < 0 || interruptRequested())
            return false;
        const ssize_t put = ::write(inputFd_, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;  // EPIPE: the child has gone (SIGPIPE is ignored)
        done += static_cast<size_t>(put);
    }
    return true;
}

void Subprocess::closeInput() { closeFd(inputFd_); }

int Subprocess::wait()
{
    // Our pipe ends go first: a child blocked writing output nobody reads gets EPIPE and ends.
    closeFd(inputFd_);
    closeFd(outputFd_);
    if (ended_)
        return exitStatus_;
    // An interrupt stops the tool: a child still finishing its file is not waited for.
    int status = 0;
    pid_t result;
    do {
        if (interruptRequested())
            killGroup(pid_);
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    ended_ = true;
    if (result != pid_)
        exitStatus_ = 127;
    else if (WIFEXITED(status))
        exitStatus_ = WEXITSTATUS(status);
    else
        exitStatus_ = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return exitStatus_;
}

void Subprocess::terminate()
{
    // A child stopped early has nothing worth finishing (its output is being thrown away), so
    // it is killed outright: no chance to block on a full pipe or to complain about a closed one.
    if (!ended_)
        killGroup(pid_);
    wait();
}

}  // namespace qprender
