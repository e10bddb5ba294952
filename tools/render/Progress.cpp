/*
 * Prints progress from counts the caller passes in: update() decides whether a line is due,
 * finish() prints regardless, and both go through print(), which works out speed and time left
 * from the moment the object was made. lastPrinted_ holds back terminal lines and lastTenth_ the
 * others; printedInPlace_ tells breakLine() whether the cursor still stands on an unended line.
 */
#include "Progress.h"

#include <unistd.h>

namespace qprender {

ProgressLine::ProgressLine(uint64_t total, std::FILE* stream)
    : total_(total),
      stream_(stream),
      terminal_(::isatty(::fileno(stream)) != 0),
      started_(Clock::now()),
      lastPrinted_(started_)
{
}

void ProgressLine::update(uint64_t framesDone)
{
    if (terminal_) {
        if (Clock::now() - lastPrinted_ < std::chrono::milliseconds(200))
            return;
        print(framesDone, false);
        return;
    }
    // With 50 frames, frame 5 gives tenth 1 and prints; frames 6 to 9 give 1 again and do not. The
    // last frame is left to finish(), and an unknown total keeps tenth at 0, so nothing shows
    // before then.
    const uint64_t tenth = total_ ? framesDone * 10 / total_ : 0;
    if (tenth > lastTenth_ && framesDone < total_) {
        lastTenth_ = tenth;
        print(framesDone, false);
    }
}

void ProgressLine::finish(uint64_t framesDone) { print(framesDone, true); }

void ProgressLine::breakLine()
{
    if (printedInPlace_)
        std::fputc('\n', stream_);
    printedInPlace_ = false;
}

void ProgressLine::print(uint64_t framesDone, bool last)
{
    lastPrinted_ = Clock::now();
    const double seconds = std::chrono::duration<double>(lastPrinted_ - started_).count();
    const double fps = seconds > 0.0 ? static_cast<double>(framesDone) / seconds : 0.0;
    char eta[32] = "?";
    if (last) {
        std::snprintf(eta, sizeof eta, "done in %.1f s", seconds);
    } else if (total_ > framesDone && fps > 0.0) {
        // Rounded to whole seconds before the split: 90.6 s becomes 91, shown as 1:31.
        const auto remaining = static_cast<unsigned long long>(static_cast<double>(total_ - framesDone) / fps + 0.5);
        std::snprintf(eta, sizeof eta, "ETA %llu:%02llu", remaining / 60, remaining % 60);
    }
    char totalText[24] = "?";
    if (total_)
        std::snprintf(totalText, sizeof totalText, "%llu", static_cast<unsigned long long>(total_));
    // "\033[K" clears what a longer earlier line left on a terminal.
    std::fprintf(stream_, "%sframe %llu/%s  %.1f fps  %s%s", terminal_ ? "\r" : "",
        static_cast<unsigned long long>(framesDone), totalText, fps, eta,
        terminal_ ? (last ? "\033[K\n" : "\033[K") : "\n");
    std::fflush(stream_);
    printedInPlace_ = terminal_ && !last;
}

}  // namespace qprender
