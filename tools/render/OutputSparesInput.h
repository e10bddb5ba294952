// An output must never replace the input it is rendered from: the render would read what it
// is overwriting, and the input would be gone. Names are compared as files (links, "./a.mp4"
// and "a.mp4" are one file), before anything is read or written.
#pragma once

#include "AtomicOutput.h"
#include "MediaProbe.h"

#include <string>

namespace qprender {

// False with a message when the output is the input, one of its frames, or the folder that
// holds it (a PNG sequence output replaces its whole folder).
bool checkOutputSparesInput(
    const OutputPlan& output, const std::string& input, InputKind inputKind, std::string* error);

// The files a run reads besides its input: the preset and the plugin. Empty names are skipped.
struct ReadFiles {
    std::string preset;
    std::string plugin;
};

// The files a picture or a preset that the preview writes must not replace: the run's input
// (empty for none, as for a camera), its preset and its plugin.
struct ProtectedFiles {
    std::string input;
    InputKind inputKind = InputKind::Video;
    ReadFiles read;
};

// The input as above, then neither the preset nor the plugin may be the output (by any
// spelling or link) or, for a PNG sequence, lie in the folder it replaces.
bool checkOutputSparesReadFiles(
    const OutputPlan& output, const std::string& input, InputKind inputKind, const ReadFiles& read, std::string* error);

}  // namespace qprender
