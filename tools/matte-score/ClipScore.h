// One static-camera clip through the plugin with "Mask_Source" "Person Matte", scored against a
// truth that no model made: the clean-plate key of the same frames (the per-pixel median of the
// clip as the empty scene, a pixel subject where its colour differs from it), with its own
// speckle clean-up. The plugin is driven through plugMain as a host drives it, with settings
// under which the alpha of its picture is the matte itself (see matteAlphaSettings).
#pragma once

#include "CleanPlateKey.h"
#include "MaskScore.h"
#include "MatteSteadiness.h"
#include "Options.h"

#include <string>
#include <vector>

namespace qpmatte {

struct ClipScoreSettings {
    std::string pluginPath;
    uint64_t frames = 60;        // from the clip's start; fewer when it is shorter
    uint32_t plateFrames = 31;   // spread over the whole clip for the median
    qprender::KeySettings key{0.12f, 0.08f, 2};
};

struct ClipScore {
    std::string clip;
    uint32_t width = 0, height = 0;  // the clip's own size, which the plugin renders at
    uint32_t fieldHeight = 0;        // the fields are kFieldWidth × this
    uint64_t frames = 0;
    MaskCounts full;   // pixel against pixel
    MaskCounts field;  // both reduced to the field by area means first
    MeanSum flicker;   // frame to frame, where the picture holds still (matteFlicker)
    MeanSum edge;      // the picture's gradient along the matte's edge (edgeGradient)
};

// "Scope" "Person", "Mask_Source" "Person Matte", and everything that could add to the
// picture's alpha or move it off: no border ("Outline" 0), no shapes, no background, no inertia,
// no relighting, no motion reveal, full render scale. The alpha is then the subject mask that
// the library's maskAt reads at each output pixel: the network's matte, interpolated.
std::vector<qprender::ParameterAssignment> matteAlphaSettings();

bool scoreClip(const std::string& path, const ClipScoreSettings& settings, ClipScore* score, std::string* error);

}  // namespace qpmatte
