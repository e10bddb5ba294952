/*
 * Puts a pipe in place of file descriptor 2 and sorts what arrives on a reader thread. readLines()
 * joins the pieces into lines; handleLine() keeps a timing line as the latest report, and
 * remembers any other line and writes it to the saved descriptor. The mutex guards the results,
 * which other threads get as copies.
 */
#include "StderrCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qppreview {

StderrCapture::~StderrCapture() { stop(); }

bool StderrCapture::start(std::string* error)
{
    int ends[2];
    // Close-on-exec covers both pipe ends, but not the copy that dup2() puts at 2, so child
    // processes still write into the pipe.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe for standard error: ") + std::strerror(errno);
        return false;
    }
    std::fflush(stderr);
    // The lowest number allowed is 3, which keeps the saved copy clear of the standard
    // descriptors.
    originalFd_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (originalFd_ < 0 || ::dup2(ends[1], 2) < 0) {
        *error = std::string("cannot redirect standard error: ") + std::strerror(errno);
        if (originalFd_ >= 0)
            ::close(originalFd_);
        originalFd_ = -1;
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    ::close(ends[1]);
    readFd_ = ends[0];
    // Standard error is unbuffered: a line may come in pieces, which the reader joins.
    reader_ = std::thread([this] { readLines(); });
    return true;
}

void StderrCapture::stop()
{
    // originalFd_ doubles as the sign that capturing is on, so a second stop() does nothing.
    if (originalFd_ < 0)
        return;
    std::fflush(stderr);
    // Once fd 2 is the real one again, the pipe's last writer is gone (children that inherited
    // it aside) and the reader sees its end.
    ::dup2(originalFd_, 2);
    // Joined before originalFd_ is closed, because the reader still writes its last lines there.
    if (reader_.joinable())
        reader_.join();
    ::close(originalFd_);
    originalFd_ = -1;
    if (readFd_ >= 0)
        ::close(readFd_);
    readFd_ = -1;
}

std::vector<StageTime> StderrCapture::latestReport(uint64_t* reportCount) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (reportCount)
        *reportCount = reports_;
    return latest_;
}

std::vector<std::string> StderrCapture::recentMessages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return recent_;
}

void StderrCapture::readLines()
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(readFd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(got));
        size_t end;
        // With "ab" pending, reading "c\nd" hands on "abc\n" and leaves "d" waiting.
        while ((end = pending.find('\n')) != std::string::npos) {
            handleLine(pending.substr(0, end + 1));
            pending.erase(0, end + 1);
        }
    }
    // The last line may end without a newline.
    if (!pending.empty())
        handleLine(pending);
}

void StderrCapture::handleLine(const std::string& line)
{
    if (auto stages = parsePassTimesLine(line)) {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_ = std::move(*stages);
        ++reports_;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        constexpr size_t kKeptMessages = 6;
        if (recent_.size() == kKeptMessages)
            recent_.erase(recent_.begin());
        // For a line of nothing but line ends the search gives npos, and adding 1 wraps to 0: an
        // empty entry.
        recent_.push_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
    }
    // write() may take only part of a line, hence the loop. The lock is already released, so a
    // slow terminal does not hold up recentMessages().
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(originalFd_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
}

}  // namespace qppreview
