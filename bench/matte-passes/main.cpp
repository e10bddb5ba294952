// qp-matte-passes: the person matte's passes timed one by one on a headless context, to see
// where its time goes. Each pass is drawn alone between glFinish calls, the fastest of several
// rounds kept; then the whole run (every pass, one glFinish) the same way, and once at the start
// what the first run costs (the driver may compile a program at its first draw). The network
// reads a fixed noise picture: its time does not depend on what it sees. By default it runs the
// plugin's batch (the frame and its tiles); --pictures sets another. --first-draws instead times
// each pass's first draw on one pixel, as the plugin makes the matte a pass a frame: what
// llvmpipe spends turning that pass's program into machine code (run it with Mesa's disk cache
// off to see a first start).
#include "matte/CropPlacement.h"
#include "matte/PersonMatteGL.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostTexture.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* kindName(fx::matte::PassKind kind)
{
    switch (kind) {
    case fx::matte::PassKind::Input:
        return "Input";
    case fx::matte::PassKind::Convolution:
        return "Convolution";
    case fx::matte::PassKind::Depthwise:
        return "Depthwise";
    case fx::matte::PassKind::Resize:
        return "Resize";
    case fx::matte::PassKind::TransposedConvolution:
        return "TransposedConvolution";
    case fx::matte::PassKind::Squeeze:
        return "Squeeze";
    case fx::matte::PassKind::Elementwise:
        return "Elementwise";
    case fx::matte::PassKind::RowMeans:
        return "RowMeans";
    }
    return "?";
}

double millisecondsOf(const std::function<void()>& work)
{
    glFinish();
    const Clock::time_point start = Clock::now();
    work();
    glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string shapeText(const fx::matte::TensorShape& s)
{
    return std::to_string(s.width) + " × " + std::to_string(s.height) + " × " + std::to_string(s.channels);
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app("Times the person matte's GL passes one by one on a headless context.");
    int rounds = 9;
    int pictures = fx::matte::kPictures;
    app.add_option("--rounds", rounds, "timings of each pass and of the whole run; the fastest is kept")
        ->check(CLI::Range(1, 1000));
    app.add_option("--pictures", pictures, "pictures a run (the plugin's frame and crops by default)")
        ->capture_default_str()
        ->check(CLI::Range(1, fx::matte::PersonMatteGL::kMaxBatch));
    bool firstDraws = false;
    app.add_flag("--first-draws", firstDraws, "only each pass's first draw, on one pixel, in the order of a run");
    CLI11_PARSE(app, argc, argv);

    std::string error;
    auto context = hostlib::HeadlessGLContext::create(&error);
    if (!context || !context->makeCurrent() || !hostlib::loadGLFunctions(&error)) {
        std::fprintf(stderr, "qp-matte-passes: no GL context: %s\n", error.c_str());
        return 1;
    }
    // A picture twice the network's input, noise in every channel.
    constexpr int kWidth = 512, kHeight = 288;
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
    hostlib::HostTexture picture;
    ffglex::FFGLScreenQuad quad;
    fx::matte::PersonMatteGL matte(pictures);
    if (!picture.createRGBA8(kWidth, kHeight, pixels.data()) || !quad.Initialise()) {
        std::fprintf(stderr, "qp-matte-passes: cannot make the picture\n");
        return 1;
    }
    bool ready = false;
    const double initMs = millisecondsOf([&] { ready = matte.InitGL(); });
    if (!ready) {
        std::fprintf(stderr, "qp-matte-passes: the matte could not be made\n");
        return 1;
    }
    auto run = [&] { matte.Run(picture.handle(), kWidth, kHeight, 1.0f, 1.0f, quad); };
    const fx::matte::Network& network = fx::matte::personMatteNetwork();
    if (firstDraws) {
        // One pixel of each pass's real target with its real inputs, the scissor keeping the rest.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        std::printf("| pass | kind | program | input | output | first draw ms |\n|---|---|---|---|---|---|\n");
        double sum = 0.0;
        for (int i = 0; i < network.passCount; ++i) {
            const double ms = millisecondsOf([&] {
                if (i == 0)
                    matte.DrawInputPass(picture.handle(), kWidth, kHeight, 1.0f, 1.0f, quad);
                else
                    matte.DrawPass(i, quad);
            });
            const fx::matte::Pass& p = network.passes[i];
            const std::string in = p.input >= 0 ? shapeText(network.tensors[p.input]) : "the picture";
            std::printf("| %d | %s | %d | %s | %s | %.1f |\n", i, kindName(p.kind), p.program, in.c_str(),
                shapeText(network.tensors[p.output]).c_str(), ms);
            sum += ms;
        }
        glDisable(GL_SCISSOR_TEST);
        std::printf("\n%d first draws: %.0f ms in all; InitGL (compiling and linking) %.0f ms\n", network.passCount,
            sum, initMs);
        matte.DeInitGL();
        quad.Release();
        picture.release();
        return 0;
    }
    const double firstRunMs = millisecondsOf(run);

    std::vector<double> fastest(static_cast<size_t>(network.passCount), 1e30);
    double wholeRun = 1e30;
    for (int round = 0; round < rounds; ++round) {
        // Each pass reads what the passes before it left, as in a run.
        fastest[0] = std::min(fastest[0], millisecondsOf([&] {
            matte.DrawInputPass(picture.handle(), kWidth, kHeight, 1.0f, 1.0f, quad);
        }));
        for (int i = 1; i < network.passCount; ++i)
            fastest[static_cast<size_t>(i)]
                = std::min(fastest[static_cast<size_t>(i)], millisecondsOf([&] { matte.DrawPass(i, quad); }));
        wholeRun = std::min(wholeRun, millisecondsOf(run));
    }

    std::printf("| pass | kind | program | input | output | ms |\n|---|---|---|---|---|---|\n");
    double sum = 0.0;
    for (int i = 0; i < network.passCount; ++i) {
        const fx::matte::Pass& p = network.passes[i];
        const std::string in = p.input >= 0 ? shapeText(network.tensors[p.input]) : "the picture";
        std::printf("| %d | %s | %d | %s | %s | %.2f |\n", i, kindName(p.kind), p.program, in.c_str(),
            shapeText(network.tensors[p.output]).c_str(), fastest[static_cast<size_t>(i)]);
        sum += fastest[static_cast<size_t>(i)];
    }
    std::printf("\n%d passes, %d programs, %d pictures a run: the passes alone add up to %.1f ms; the whole run "
                "%.1f ms (fastest of %d); InitGL %.0f ms, the first run %.0f ms\n",
        network.passCount, network.programCount, pictures, sum, wholeRun, rounds, initMs, firstRunMs);

    matte.DeInitGL();
    quad.Release();
    picture.release();
    return 0;
}
