// How a picture's display matrix (a phone clip's rotation tag, a photo's EXIF orientation) turns
// the stored picture upright: the ffmpeg filters that do it, and whether they swap its sides.
// The tools turn the picture themselves, with ffmpeg's own turning off, so that a photo's
// orientation is applied as a clip's is, by every ffmpeg alike.
#pragma once

#include <string>

namespace qprender {

struct PictureTurn {
    std::string filters;  // empty: the picture is stored upright
    bool swapsSides = false;  // a quarter turn: the upright picture is height x width
};

// From ffprobe's text of a display matrix ("\n00000000:  0  65536  0\n00000001: -65536 ...").
// A turn by other than a quarter, or text that is no matrix, leaves the picture as it is stored.
PictureTurn turnFromDisplayMatrix(const std::string& text);

}  // namespace qprender
