// The files of a numbered input sequence as they are on disk. ffmpeg reads a sequence from its
// first number until the first missing one, and looks for the first number only among 0 to 4:
// a sequence that starts higher, or has a gap, is found out here instead of being cut short.
#pragma once

#include <cstdint>
#include <string>

namespace qprender {

// The first frame number of the sequence `pattern` ("shots/take_%04d.png"); false with a
// message when the folder holds none of its frames, the numbers have a gap, or a frame cannot be
// read through (empty, unreadable, or a .png that is no PNG or is cut short): ffmpeg would skip
// it, and the frames after it would move onto earlier times. `note` (when given) says when the
// frames of a PNG sequence are not all of one size; empty otherwise.
bool findSequenceStart(const std::string& pattern, uint64_t* first, std::string* error, std::string* note = nullptr);

}  // namespace qprender
