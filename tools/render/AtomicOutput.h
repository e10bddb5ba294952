// The output appears under its final name only when the whole render succeeded. Everything is
// written under a temporary name in the same folder (a file, or for a PNG sequence a folder)
// and renamed at the end; a failed or interrupted render removes the temporary and leaves an
// earlier output of the same name as it was.
#pragma once

#include "FramePattern.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qprender {

// Mp4, Mov and WebM are videos; OtherFile: a preset, a note.
enum class OutputKind { PngSequence, PngStill, Mp4, Mov, WebM, OtherFile };

inline bool isVideoOutput(OutputKind kind)
{
    return kind == OutputKind::Mp4 || kind == OutputKind::Mov || kind == OutputKind::WebM;
}
// The video an extension names ("mp4", "mov", "webm", lower case); nothing for another.
std::optional<OutputKind> videoOutputKind(const std::string& extension);

struct OutputPlan {
    OutputKind kind = OutputKind::PngSequence;
    std::string finalPath;  // the file, or the folder of a sequence; a symbolic link's target
    FramePattern pattern;  // a sequence's file names
    std::string filePattern;  // the same, as ffmpeg is given it ("%04d.png")
    std::string note;  // what a name did not say outright; empty when it said it all
};

// From the output name: "*.mp4", "*.mov" or "*.webm" a video; "dir/name%04d.png" a sequence in dir; a folder (an
// existing one, a name ending in '/', or a name without extension) a sequence "%04d.png" in it;
// another "*.png" a still. An existing folder named like a file ("x.mp4") and the current or
// parent folder itself are refused. Also checks what can be checked before rendering: the
// parent folder exists and can be written to, the name fits its file system, and an existing
// output may be replaced (a file by a file; a folder only when it holds nothing but files of the
// sequence, so that no unrelated file is ever removed).
bool planOutput(const std::string& name, OutputPlan* plan, std::string* error);

// A single PNG file, as a screenshot is: the name must end in .png, and the same checks follow.
bool planPngFile(const std::string& name, OutputPlan* plan, std::string* error);

// Another single file (a preset): the same checks as for a file output, whatever its name says.
bool planOtherFile(const std::string& name, OutputPlan* plan, std::string* error);

// Temporaries that an earlier render to the same output left behind (it was killed, or the
// machine stopped): those of a process that has ended are removed, others only reported. One
// line for each, to show the user.
std::vector<std::string> clearLeftovers(const OutputPlan& plan);

class AtomicOutput {
public:
    // Creates the temporary (a reserved file, or an empty folder) beside the final name.
    static std::unique_ptr<AtomicOutput> begin(const OutputPlan& plan, std::string* error);
    // Removes the temporary unless committed.
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Where to write: the temporary file, or the pattern inside the temporary folder.
    std::string writePath() const;
    const std::string& temporaryPath() const { return temporaryPath_; }

    // Flushes what was written to the disk (a full disk may show only then), then renames the
    // temporary to the final name; an earlier folder of frames is removed after.
    bool commit(std::string* error);
    // Removes the temporary and what was written into it.
    void abandon();

private:
    AtomicOutput(OutputPlan plan, std::string temporaryPath)
        : plan_(std::move(plan)), temporaryPath_(std::move(temporaryPath))
    {
    }
    OutputPlan plan_;
    std::string temporaryPath_;
    bool finished_ = false;
};

}  // namespace qprender
