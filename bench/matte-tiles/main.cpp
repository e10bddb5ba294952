// qp-matte-tiles: would the person matte find people far from the camera if the network also
// ran on tiles of the frame? Measured on the CPU with the float32 reference of the network
// (tests/matte), so nothing of the plugin changes: the network on the whole frame, as the plugin
// runs it, and with the mattes of 2 × 2 and 3 × 3 overlapping tiles (each stretched to the
// network's input as the whole frame is) merged in by their maximum. Each configuration is
// scored like qp-matte-score, against the clean-plate key of the same frames. With --guided each
// run's matte is read through the guided filter's model in the pixel's colour, as the plugin
// reads its matte (its steadying over time is left out: the frames are spread over the clip).
//
//   qp-matte-tiles vtest.avi --frames 24 [--guided]
#include "MaskScore.h"
#include "GuidedMatteReference.h"
#include "ReferenceInput.h"
#include "matte/MatteRefinement.h"

#include "CleanPlateKey.h"
#include "FfmpegPipe.h"
#include "MediaProbe.h"
#include "PlateFromClip.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Tile {
    uint32_t x = 0, y = 0, width = 0, height = 0;  // in the frame, top row first
};

// n × n tiles, each 1/n of the frame and `overlap` of that more, spread evenly from edge to edge.
std::vector<Tile> tilesOf(uint32_t width, uint32_t height, int n, double overlap)
{
    if (n <= 1)
        return {{0, 0, width, height}};
    const auto side = [&](uint32_t size) { return std::min(size, uint32_t(std::lround(size / double(n) * (1.0 + overlap)))); };
    const uint32_t tw = side(width), th = side(height);
    std::vector<Tile> tiles;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            tiles.push_back({uint32_t(std::lround((width - tw) * double(i) / (n - 1))),
                             uint32_t(std::lround((height - th) * double(j) / (n - 1))), tw, th});
    return tiles;
}

// The network's matte of one tile merged into the frame's matte (top row first) by maximum,
// unless it calls more than maxShare of the tile a person: a network made for a person close to
// the camera marks a large blob on a crop of an empty floor, and a person that large in a tile
// is found on the whole frame anyway. Returns whether the tile was merged.
// Where the tile's matte is below `floor`, it adds nothing.
// With `guided`, the tile's matte is read as the plugin reads its matte: through the guided
// filter's model of it, applied to each pixel's colour.
bool runTile(const qprender::RgbaImage& frame, const Tile& tile, double maxShare, float floor, bool guided,
             std::vector<float>* matte)
{
    const fx::matte::Network& network = fx::matte::personMatteNetwork();
    // The reference reads pictures bottom row first, as GL does.
    std::vector<unsigned char> crop(size_t(tile.width) * tile.height * 4);
    for (uint32_t row = 0; row < tile.height; ++row) {
        const uint32_t frameRow = tile.y + tile.height - 1 - row;
        std::copy_n(&frame.pixels[(size_t(frameRow) * frame.width + tile.x) * 4], size_t(tile.width) * 4,
                    &crop[size_t(row) * tile.width * 4]);
    }
    const qp::test::ReferenceTensor rgb = qp::test::referenceInput(crop, int(tile.width), int(tile.height),
                                                                   network.tensors[network.input]);
    const std::vector<qp::test::ReferenceTensor> tensors = qp::test::runNetwork(network, rgb);
    const qp::test::ReferenceTensor& out = tensors[size_t(network.output)];
    const size_t marked = size_t(std::count_if(out.values.begin(), out.values.end(), [](float p) { return p >= 0.5f; }));
    if (double(marked) > maxShare * double(out.values.size()))
        return false;
    const qp::test::GuidedMatteModel model =
        guided ? qp::test::guidedMatteModel(rgb, out, fx::matte::kGuideRadius, fx::matte::kGuideEpsilon)
               : qp::test::GuidedMatteModel{};
    for (uint32_t y = 0; y < tile.height; ++y)
        for (uint32_t x = 0; x < tile.width; ++x) {
            const float u = (x + 0.5f) / tile.width, v = 1.0f - (y + 0.5f) / tile.height;
            const size_t pixel = size_t(tile.y + y) * frame.width + tile.x + x;
            float& m = (*matte)[pixel];
            std::array<double, 3> colour;
            for (int c = 0; c < 3; ++c)
                colour[size_t(c)] = frame.pixels[pixel * 4 + size_t(c)] / 255.0;
            const float p = guided ? float(model.matteAt(u, v, colour)) : qp::test::sampleMatte(out, u, v);
            if (p >= floor)
                m = std::max(m, p);
        }
    return true;
}


}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"The person matte's network on the whole frame and on tiles of it, scored against the clean-plate key."};
    std::string clip;
    uint32_t frames = 24, plateFrames = 31;
    double overlap = 0.25, maxTileShare = 0.2;
    float tileFloor = 0.0f;
    bool guided = false;
    app.add_option("clip", clip, "a static-camera clip")->required();
    app.add_option("--frames", frames, "frames spread over the clip")->capture_default_str()->check(CLI::Range(1, 10000));
    app.add_option("--overlap", overlap, "how much larger than 1/n of the frame a tile is")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--max-tile-share", maxTileShare, "a tile whose matte marks more of it than this is left out")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--tile-floor", tileFloor, "a tile's matte adds nothing below this probability")
        ->capture_default_str()
        ->check(CLI::Range(0.0f, 1.0f));
    app.add_flag("--guided", guided, "read each run's matte through the guided filter's model, as the plugin does");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    std::string error;
    qprender::MediaInfo media;
    if (!qprender::probeMedia(clip, qprender::frameRateFromNumber(25.0), &media, &error)) {
        std::fprintf(stderr, "qp-matte-tiles: %s\n", error.c_str());
        return 1;
    }
    qprender::DecodeRequest whole;
    whole.source = media.source;
    whole.width = media.width;
    whole.height = media.height;
    qprender::RgbaImage plate;
    if (!qprender::cleanPlateFromClip(whole, media.frameCount, plateFrames, &plate, &error)) {
        std::fprintf(stderr, "qp-matte-tiles: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint64_t> chosen = qprender::evenSampleIndices(media.frameCount, frames);
    auto decoder = qprender::FrameDecoder::open(whole, &error);
    if (!decoder) {
        std::fprintf(stderr, "qp-matte-tiles: %s\n", error.c_str());
        return 1;
    }

    const char* names[] = {"the whole frame (as the plugin)", "+ 2 × 2 tiles", "+ 3 × 3 tiles"};
    qpmatte::MaskCounts full[3], field[3];
    const qprender::KeySettings key{0.12f, 0.08f, 2};
    const uint32_t w = media.width, h = media.height, fh = qpmatte::fieldHeightFor(w, h);
    qprender::RgbaImage frame;
    size_t next = 0, tilesRun = 0, tilesLeftOut = 0;
    for (uint64_t index = 0; next < chosen.size(); ++index) {
        const qprender::FrameDecoder::Result result = decoder->next(frame);
        if (result != qprender::FrameDecoder::Result::Frame)
            break;
        if (index != chosen[next])
            continue;
        ++next;
        const std::vector<float> truth = qprender::cleanPlateMatte(frame, plate, key);
        const std::vector<float> truthField = qpmatte::areaMean(truth, w, h, qpmatte::kFieldWidth, fh);
        std::vector<float> matte(size_t(w) * h, 0.0f);
        for (int level = 0; level < 3; ++level) {
            for (const Tile& tile : tilesOf(w, h, level + 1, overlap)) {
                // The whole frame is always taken, as the plugin takes it.
                const bool merged = level == 0 ? runTile(frame, tile, 1.0, 0.0f, guided, &matte)
                                               : runTile(frame, tile, maxTileShare, tileFloor, guided, &matte);
                ++tilesRun;
                tilesLeftOut += merged ? 0 : 1;
            }
            full[level].add(qpmatte::countMasks(matte, truth));
            field[level].add(qpmatte::countMasks(qpmatte::areaMean(matte, w, h, qpmatte::kFieldWidth, fh), truthField));
        }
        std::fprintf(stderr, "qp-matte-tiles: frame %llu (%zu of %zu)\n", static_cast<unsigned long long>(index), next,
                     chosen.size());
    }
    decoder->finish(&error);

    std::printf("| network runs on | runs a frame | recall | precision | IoU | recall, field | precision, field | "
                "IoU, field |\n|---|---:|---:|---:|---:|---:|---:|---:|\n");
    const int runs[] = {1, 5, 14};
    for (int level = 0; level < 3; ++level) {
        std::string line = "| " + std::string(names[level]) + " | " + std::to_string(runs[level]);
        for (double share : {full[level].recall(), full[level].precision(), full[level].iou(), field[level].recall(),
                             field[level].precision(), field[level].iou()})
            line += " | " + qpmatte::formatShare(share);
        std::printf("%s |\n", line.c_str());
    }
    std::printf("\n%zu frames of %s, truth's share %s; %zu of %zu network runs left out (tile matte above %s of "
                "the tile)\n",
                next, clip.c_str(), qpmatte::formatShare(full[0].truthShare()).c_str(), tilesLeftOut, tilesRun,
                qpmatte::formatShare(maxTileShare).c_str());
    return next == chosen.size() ? 0 : 1;
}
