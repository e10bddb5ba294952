// The plugin reports its pass times on this process's standard error. To show them in the
// window, file descriptor 2 is turned into a pipe whose reader thread keeps the newest timing
// line and passes every other line on to the real standard error unchanged.
#pragma once

#include "PassTimesReport.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qppreview {

class StderrCapture {
public:
    StderrCapture() = default;
    // Restores standard error when still capturing.
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Redirects file descriptor 2; false (and standard error untouched) when that fails.
    bool start(std::string* error);
    // Puts the real standard error back and waits until every captured line is passed on.
    void stop();

    // The last few lines that were passed on (the plugin's and ffmpeg's messages), oldest first.
    std::vector<std::string> recentMessages() const;

    // The newest timing report and how many have come; an empty list before the first.
    std::vector<StageTime> latestReport(uint64_t* reportCount = nullptr) const;

private:
    void readLines();
    void handleLine(const std::string& line);

    int originalFd_ = -1;
    int readFd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<StageTime> latest_;
    uint64_t reports_ = 0;
    std::vector<std::string> recent_;
};

}  // namespace qppreview
