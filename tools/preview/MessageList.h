// What the window lists under its controls: the preview's own reports, each kept whole (a preset
// with ten problems is one report of eleven lines), and the lines the plugin and ffmpeg wrote to
// standard error, without the preview's own lines a second time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qppreview {

class MessageList {
public:
    // Keeps the newest `reports` reports.
    explicit MessageList(size_t reports = 6) : limit_(reports) { }

    // One report; its lines are separated by '\n'.
    void add(const std::string& report);

    // The lines to show, oldest first: the captured lines of others (those that do not start
    // with ownPrefix), then every line of the kept reports.
    std::vector<std::string> lines(const std::vector<std::string>& captured, const std::string& ownPrefix) const;

private:
    size_t limit_;
    std::vector<std::string> reports_;
};

}  // namespace qppreview
