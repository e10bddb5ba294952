// qp-matte-cost: what "Mask_Source" "Person Matte" adds to a frame of real footage, seen from the
// host. Two instances on one surface, "Person" keyed by the input's alpha and the same with the
// person matte, fed the same frames of a clip (or a still, repeated) scaled to the output size
// and timed turn by turn between drained pipelines, so that both meet the same machine load;
// beside them a copy pass of the output size, the frame's floor. Prints the medians and the
// matte's cost in copies; and, counted rather than timed (the load of a shared machine does not
// change it), the samples the matte's frame shades beyond the keyed one's.
//
//   qp-matte-cost vtest.avi --size 1920x1080 --frames 60
#include "BenchHost.h"
#include "CopyPass.h"
#include "FinishClock.h"

#include "FfmpegPipe.h"
#include "MediaProbe.h"
#include "hostlib/HeadlessGL.h"
#include "hostlib/HostFramebuffer.h"
#include "hostlib/HostTexture.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#ifndef QP_MATTE_COST_PLUGIN
#define QP_MATTE_COST_PLUGIN "QelPapertwine.so"
#endif

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app("The person matte's cost on the frames of a clip, against the same frames keyed.");
    std::string clip, plugin = QP_MATTE_COST_PLUGIN, size = "1920x1080";
    int frames = 60, warmup = 8;
    app.add_option("clip", clip, "a video, a still or a numbered sequence")->required();
    app.add_option("--size", size, "output size WxH")->capture_default_str();
    app.add_option("--frames", frames, "timed frames")->check(CLI::Range(1, 100000))->capture_default_str();
    app.add_option("--warmup", warmup, "frames before the timed ones")->check(CLI::Range(0, 1000))->capture_default_str();
    app.add_option("--plugin", plugin, "the plugin binary")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    qpbench::OutputSize output;
    if (std::sscanf(size.c_str(), "%ux%u", &output.width, &output.height) != 2 || output.width == 0 || output.height == 0) {
        std::fprintf(stderr, "qp-matte-cost: --size wants WxH\n");
        return 2;
    }
    std::string error;
    auto context = hostlib::HeadlessGLContext::create(&error);
    if (!context || !context->makeCurrent() || !hostlib::loadGLFunctions(&error)) {
        std::fprintf(stderr, "qp-matte-cost: no GL context: %s\n", error.c_str());
        return 1;
    }
    qprender::MediaInfo media;
    if (!qprender::probeMedia(clip, qprender::frameRateFromNumber(25.0), &media, &error)) {
        std::fprintf(stderr, "qp-matte-cost: %s\n", error.c_str());
        return 1;
    }
    // A still is read again for every frame.
    const bool still = media.frameCount <= 1;
    auto openDecoder = [&] {
        qprender::DecodeRequest request;
        request.source = media.source;
        request.width = output.width;
        request.height = output.height;
        request.scale = true;
        return qprender::FrameDecoder::open(request, &error);
    };

    auto loaded = qpbench::LoadedPlugin::load(plugin, &error);
    if (!loaded) {
        std::fprintf(stderr, "qp-matte-cost: %s\n", error.c_str());
        return 1;
    }
    const std::vector<qprender::ParameterAssignment> keyed = {{"Scope", "Person"}, {"Edge_Smooth", "0.8"}, {"Inertia", "0"}};
    std::vector<qprender::ParameterAssignment> matte = keyed;
    matte.push_back({"Mask_Source", "Person Matte"});
    hostlib::HostTexture input;
    hostlib::HostFramebuffer target;
    qpbench::CopyPass copy;
    std::unique_ptr<qpbench::EffectSlot> plain, withMatte;
    bool ok = input.createRGBA8(output.width, output.height, nullptr) && target.create(output.width, output.height, GL_RGBA8)
        && copy.create() && (plain = qpbench::EffectSlot::create(*loaded, output, keyed, &error))
        && (withMatte = qpbench::EffectSlot::create(*loaded, output, matte, &error));
    auto decoder = ok ? openDecoder() : nullptr;
    ok = ok && decoder;

    std::vector<double> plainMs, matteMs, copyMs, addedCopies, addedSamples;
    GLuint query = 0;
    glGenQueries(1, &query);
    qprender::RgbaImage frame;
    for (int i = 0; ok && i < warmup + frames; ++i) {
        qprender::FrameDecoder::Result got = decoder->next(frame);
        if (got == qprender::FrameDecoder::Result::End && (still || i > 0)) {
            // The clip is over: from its start again (a still: every frame).
            decoder->finish(&error);
            decoder = openDecoder();
            ok = decoder != nullptr;
            got = ok ? decoder->next(frame) : qprender::FrameDecoder::Result::Failed;
        }
        if (got != qprender::FrameDecoder::Result::Frame || !input.update(frame.pixels.data())) {
            error = "reading frame " + std::to_string(i) + " failed";
            ok = false;
            break;
        }
        const uint32_t index = static_cast<uint32_t>(i);
        double plainFrame = 0, matteFrame = 0, plainSamples = 0, matteSamples = 0;
        bool drawn = true;
        // Alternate which instance goes first, so that neither always follows the upload.
        for (int turn = 0; turn < 2; ++turn) {
            qpbench::EffectSlot& slot = (turn == 0) == (i % 2 == 0) ? *plain : *withMatte;
            GLuint samples = 0;
            const double ms = qpbench::timedMs([&] {
                slot.sendFrameTime(index);
                glBeginQuery(GL_SAMPLES_PASSED, query);
                drawn = slot.process(input.record(), target.fbo()) && drawn;
                glEndQuery(GL_SAMPLES_PASSED);
            });
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
            (&slot == plain.get() ? plainFrame : matteFrame) = ms;
            (&slot == plain.get() ? plainSamples : matteSamples) = samples;
        }
        const double copyFrame
            = qpbench::timedMs([&] { copy.draw(input.handle(), target.fbo(), static_cast<GLsizei>(output.width), static_cast<GLsizei>(output.height)); });
        if (!drawn) {
            error = "frame " + std::to_string(i) + " was not drawn";
            ok = false;
        }
        if (i >= warmup) {
            plainMs.push_back(plainFrame);
            matteMs.push_back(matteFrame);
            copyMs.push_back(copyFrame);
            addedCopies.push_back((matteFrame - plainFrame) / copyFrame);
            addedSamples.push_back(matteSamples - plainSamples);
        }
    }
    glDeleteQueries(1, &query);
    if (decoder)
        decoder->finish(&error);
    if (withMatte)
        withMatte->release();
    if (plain)
        plain->release();
    copy.release();
    target.release();
    input.release();
    loaded->close();
    if (!ok) {
        std::fprintf(stderr, "qp-matte-cost: %s\n", error.c_str());
        return 1;
    }
    std::printf("| clip | output | frames | keyed ms | matte ms | copy ms | matte adds (copies) | matte adds (samples, mean) |\n"
                "|---|---|---:|---:|---:|---:|---:|---:|\n");
    double sampleSum = 0.0;
    for (double s : addedSamples)
        sampleSum += s;
    std::printf("| %s | %s | %d | %.1f | %.1f | %.2f | %.1f | %.0f |\n", clip.substr(clip.find_last_of('/') + 1).c_str(),
        output.label().c_str(), frames, median(plainMs), median(matteMs), median(copyMs), median(addedCopies),
        sampleSum / static_cast<double>(addedSamples.size()));
    return 0;
}
