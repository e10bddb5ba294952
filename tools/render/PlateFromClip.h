// Gathers the clean plate of the preview key (CleanPlateKey.h) from the clip itself: one pass
// through the whole clip at the render size, keeping evenly spaced frames for the median.
#pragma once

#include "FfmpegPipe.h"
#include "ImageOps.h"

#include <string>

namespace qprender {

// `clip` opens the whole clip (seek, frame limit and resampling are ignored, so that each of
// its clipFrames frames comes once).
bool cleanPlateFromClip(
    DecodeRequest clip, uint64_t clipFrames, uint32_t samples, RgbaImage* plate, std::string* error);

}  // namespace qprender
