// A child program started from an argument vector (posix_spawnp: no shell ever sees the
// arguments, so file names are passed through as they are), with its standard input and/or
// output connected to this process by pipes. Its standard error is shared with ours, or kept
// in memory for the caller to read after the child ended (ffmpeg says some failures only there).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace qprender {

class Subprocess {
public:
    enum class Stream { Closed, Piped };
    enum class Errors { Shared, Kept };

    // argv[0] is looked up in PATH. A stream that is not piped reads /dev/null (input) or is
    // discarded (output). The child gets a process group of its own, so a Ctrl-C in the
    // terminal reaches only this tool, which then stops the child itself.
    static std::unique_ptr<Subprocess> start(const std::vector<std::string>& argv, Stream input, Stream output,
        std::string* error, Errors errors = Errors::Shared);
    // Stops a child still running (see terminate()).
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    enum class ReadResult { Complete, EndOfStream, Failed };
    // Fills all `size` bytes. EndOfStream: the child closed its output before the first byte;
    // Failed: it closed it part way, a read error, or an interrupt request.
    ReadResult readExactly(void* buffer, size_t size);
    // Everything the child writes until it closes its output.
    std::string readAll();
    // False when the child stopped reading (it exited) or on an interrupt request.
    bool writeAll(const void* data, size_t size);
    // Closes our end of the child's input: the child sees the end of its input.
    void closeInput();

    // Waits for the child; its exit status, or 128 + signal when a signal ended it. After an
    // interrupt request the child is killed rather than waited for.
    int wait();
    // Kills a child still running (with anything it started) and waits for it.
    void terminate();
    // What the child wrote to its standard error when it was started with Errors::Kept; the
    // last few kilobytes of it.
    std::string keptErrors() const;

    const std::string& program() const { return program_; }

private:
    Subprocess(pid_t pid, int inputFd, int outputFd, int errorsFd, std::string program);
    pid_t pid_;
    int inputFd_;  // we write, the child reads; -1 when closed
    int outputFd_;  // the child writes, we read; -1 when closed
    int errorsFd_;  // a memory file that holds the child's standard error; -1 when shared
    int exitStatus_ = -1;
    bool ended_ = false;
    std::string program_;
};

}  // namespace qprender
