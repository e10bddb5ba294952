// qp-long-play: hours of a show in a few minutes. Two instances of the plugin at different
// sizes on one context, five of each one's parameters changed at random every seventh frame
// and its output resized every 97th; every so many frames the process's resident memory, the
// GL objects alive and the frame times are printed, and at the end whether anything grew.
//
//   qp-long-play [--frames N] [--every N] [--settled N] [--seed S] [--plugin PATH]
#include "Checkpoints.h"
#include "RandomChanges.h"

#include "BenchHost.h"
#include "FinishClock.h"
#include "HostSurface.h"

#include "hostlib/HeadlessGL.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qpbench;
using namespace qplongplay;

constexpr int kChangeEvery = 7;
constexpr int kChangesAtOnce = 5;
constexpr int kResizeEvery = 97;
// Resident memory that comes and goes with what the frame happens to need (the debris
// canvas, the matte's tensors) is no creep.
constexpr double kMemorySlackMB = 8.0;

// One effect slot with the host picture it is fed and drawn into.
struct Player {
    OutputSize base;
    std::unique_ptr<EffectSlot> slot;
    HostSurface surface;
};

bool resize(Player& player, OutputSize size)
{
    player.surface.release();
    player.slot->resize(size);
    return player.surface.create(size, true);
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = 20000;
    int every = 1000;
    uint32_t seed = 34;
    // Growth is judged from here on: by then the run has met every feature at least once.
    int settledFrame = 2000;
    std::string pluginPath = QP_BENCH_PLUGIN;
    CLI::App app{"Plays the plugin for a long time with random changes and watches what it keeps."};
    app.add_option("--frames", frames, "host frames to play")->check(CLI::Range(1, 10000000))->capture_default_str();
    app.add_option("--every", every, "frames between two checkpoints")->check(CLI::Range(1, 10000000))
        ->capture_default_str();
    app.add_option("--settled", settledFrame, "growth is judged after this frame")->capture_default_str();
    app.add_option("--seed", seed, "of the random changes")->capture_default_str();
    app.add_option("--plugin", pluginPath, "the plugin")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    // Switches left in a developer's shell would change what is measured.
    for (const char* name : {"FX_PASS_TIMES", "FX_PERF", "FX_DEMO_CLOCK", "FX_GENERAL_MAIN"})
        unsetenv(name);

    std::string error;
    auto plugin = LoadedPlugin::load(pluginPath, &error);
    auto context = plugin ? hostlib::HeadlessGLContext::create(&error) : nullptr;
    if (!context || !context->makeCurrent() || !hostlib::loadGLFunctions(&error)) {
        std::fprintf(stderr, "qp-long-play: %s\n", error.c_str());
        return 1;
    }

    std::vector<Player> players(2);
    players[0].base = {320, 180};
    players[1].base = {256, 144};
    for (Player& player : players) {
        player.slot = EffectSlot::create(*plugin, player.base, {}, &error);
        if (!player.slot || !player.surface.create(player.base, true)) {
            std::fprintf(stderr, "qp-long-play: cannot start an instance at %s: %s\n", player.base.label().c_str(),
                         error.c_str());
            return 1;
        }
    }

    RandomChanges changes(plugin->parameters(), seed);
    std::vector<Checkpoint> checkpoints;
    std::vector<double> frameMs;
    int failedCalls = 0;
    int problems = 0;
    std::printf("%d frames, instances at %s and %s, seed %u\n\n%s", frames, players[0].base.label().c_str(),
                players[1].base.label().c_str(), seed, tableHeader().c_str());
    std::fflush(stdout);
    for (int frame = 0; frame < frames; ++frame) {
        for (Player& player : players) {
            if (frame % kChangeEvery == kChangeEvery - 1 && !player.slot->apply(*plugin, changes.next(kChangesAtOnce), &error)) {
                std::fprintf(stderr, "qp-long-play: frame %d: %s\n", frame, error.c_str());
                ++problems;
            }
            if (frame % kResizeEvery == kResizeEvery - 1 && !resize(player, changes.nextSize(player.base))) {
                std::fprintf(stderr, "qp-long-play: frame %d: the host surface could not be resized\n", frame);
                return 1;
            }
        }
        frameMs.push_back(timedMs([&] {
            for (Player& player : players) {
                player.surface.uploadFrame(static_cast<uint32_t>(frame));
                failedCalls += hostFrame(*player.slot, player.surface, static_cast<uint32_t>(frame)) ? 0 : 1;
            }
        }));
        if ((frame + 1) % every == 0 || frame + 1 == frames) {
            checkpoints.push_back(takeCheckpoint(frame + 1, std::move(frameMs), failedCalls));
            frameMs.clear();
            problems += failedCalls;
            failedCalls = 0;
            std::fputs(tableRow(checkpoints.back()).c_str(), stdout);
            std::fflush(stdout);
        }
    }

    std::printf("\nAfter frame %d:\n%s", settledFrame,
                growthSummary(checkpoints, settledFrame, kMemorySlackMB).c_str());
    for (Player& player : players) {
        player.slot->release();
        player.surface.release();
    }
    plugin->close();
    return problems == 0 ? 0 : 1;
}
