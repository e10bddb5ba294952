// qp-matte-score: how much of the people in static-camera clips "Mask_Source" "Person Matte"
// finds, against the clean-plate key of the same frames. Prints a Markdown table: recall,
// precision and IoU pooled over the frames, pixel against pixel and at the plugin's field size;
// then the matte's mean change from frame to frame where the picture holds still (flicker,
// matteFlicker) and the picture's mean gradient along the matte's edge (edgeGradient).
//
//   qp-matte-score vtest.avi --frames 60
#include "ClipScore.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#ifndef QP_MATTE_SCORE_DEFAULT_PLUGIN
// A bare file name, used unless the build defines its own; --plugin replaces either one at run
// time.
#define QP_MATTE_SCORE_DEFAULT_PLUGIN "QelPapertwine.so"
#endif

namespace {


std::string row(const qpmatte::ClipScore& s)
{
    std::string line = "| " + s.clip.substr(s.clip.find_last_of('/') + 1) + " | " + std::to_string(s.width) + "×" +
                       std::to_string(s.height) + " | " + std::to_string(s.frames);
    for (double share : {s.full.truthShare(), s.full.recall(), s.full.precision(), s.full.iou(), s.field.recall(),
                         s.field.precision(), s.field.iou()})
        line += " | " + qpmatte::formatShare(share);
    char steadiness[64];
    std::snprintf(steadiness, sizeof steadiness, " | %.4f | %.4f |", s.flicker.mean(), s.edge.mean());
    return line + steadiness;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Scores the plugin's person matte against the clean-plate key of static-camera clips."};
    std::vector<std::string> clips;
    qpmatte::ClipScoreSettings settings;
    settings.pluginPath = QP_MATTE_SCORE_DEFAULT_PLUGIN;
    app.add_option("clips", clips, "videos, stills or numbered sequences (ffmpeg patterns) of a camera that never moves")
        ->required();
    app.add_option("--frames", settings.frames, "frames scored from each clip's start")
        ->capture_default_str()
        ->check(CLI::Range(1, 100000));
    app.add_option("--plate-frames", settings.plateFrames, "frames of the whole clip in the clean plate's median")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000));
    app.add_option("--key-threshold", settings.key.threshold, "colour distance to the plate where the truth is one half")
        ->capture_default_str()
        ->check(CLI::Range(0.0f, 1.8f));
    app.add_option("--key-softness", settings.key.softness, "width of the truth key's soft edge")
        ->capture_default_str()
        ->check(CLI::Range(0.0f, 1.0f));
    app.add_option("--cleanup-radius", settings.key.cleanupRadius, "radius of the truth's speckle clean-up (0: none)")
        ->capture_default_str()
        ->check(CLI::Range(0, 16));
    app.add_option("--plugin", settings.pluginPath, "the plugin binary")->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    std::printf("| clip | size | frames | truth's share | recall | precision | IoU | recall, field | precision, field "
                "| IoU, field | flicker | edge gradient |\n|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    int status = 0;
    for (const std::string& clip : clips) {
        qpmatte::ClipScore score;
        std::string error;
        if (!qpmatte::scoreClip(clip, settings, &score, &error)) {
            std::fprintf(stderr, "qp-matte-score: %s: %s\n", clip.c_str(), error.c_str());
            status = 1;
            continue;
        }
        std::printf("%s\n", row(score).c_str());
        std::fflush(stdout);
    }
    return status;
}
