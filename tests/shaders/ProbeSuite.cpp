/*
 * Ties the shader probe to GoogleTest: it makes the shared context on first use, packs per-pixel
 * arguments into a texture and keeps one compiled probe for a suite. start() gets the context,
 * builds the program texts from the effect body and compiles them, stopping at the first step that
 * fails with the reason in error_. render() turns a failed draw into a test failure and still
 * returns an image of the requested size, so the caller can go on indexing pixels.
 */
#include "ProbeSuite.h"

#include <gtest/gtest.h>

namespace shader_probe {

hostlib::HeadlessGLContext* probeContext(std::string* error) {
    static std::string failure;
    // Runs once and keeps its result, null included: a failed creation is not tried again, and
    // later calls report the same stored failure.
    static hostlib::HeadlessGLContext* context = [] {
        std::unique_ptr<hostlib::HeadlessGLContext> created = hostlib::HeadlessGLContext::create(&failure);
        if (created && (!created->makeCurrent() || !hostlib::loadGLFunctions(&failure))) {
            if (failure.empty()) failure = "cannot make the context current";
            created.reset();
        }
        return created.release();
    }();
    if (context && !context->makeCurrent()) {
        if (error) *error = "cannot make the probe context current";
        return nullptr;
    }
    if (!context && error) *error = failure;
    return context;
}

const char* const kProbeArgumentsGlsl = R"(
uniform sampler2D probeArgs;
uniform int probeRows;
vec4 probeArg(int r)
{
    return texelFetch(probeArgs, ivec2(gl_FragCoord.xy) + ivec2(0, r * probeRows), 0);
}
)";

ProbeArguments::ProbeArguments(int width, int height, int argumentsPerPixel)
    : width_(width), height_(height),
      rgba_(4 * static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(argumentsPerPixel), 0.0f) {}

void ProbeArguments::set(int x, int y, int argument, const std::array<float, 4>& value) {
    // Arguments are stacked in blocks of height_ rows, matching the r * probeRows offset in
    // probeArg. For 5 × 3 pixels, argument 1 of pixel (2, 1) is in row 1 + 1 * 3 = 4 and starts at
    // float 4 * (4 * 5 + 2) = 88.
    const size_t row = static_cast<size_t>(y + argument * height_);
    const size_t i = 4 * (row * static_cast<size_t>(width_) + static_cast<size_t>(x));
    for (size_t c = 0; c < 4; ++c) rgba_.at(i + c) = value[c];
}

void ProbeArguments::addTo(ProbeInputs* inputs) const {
    // The argument count is not stored, so the texture height, height_ times that count, is worked
    // out from the data size.
    const int rows = static_cast<int>(rgba_.size() / (4 * static_cast<size_t>(width_)));
    inputs->textures.push_back({"probeArgs", width_, rows, rgba_});
    inputs->ints["probeRows"] = height_;
}

void ProbeSuite::start(const std::string& effectBody) {
    error_.clear();
    if (!probeContext(&error_)) return;
    MainProgramTexts texts;
    if (!buildMainProgram(effectBody, &texts, &error_)) return;
    probe_.create(texts, &error_);
}

void ProbeSuite::stop() {
    // Deleting GL objects needs their context current, which probeContext() sees to; if it cannot,
    // the objects are left alone.
    if (probe_.created() && probeContext(nullptr)) probe_.release();
}

ProbeImage ProbeSuite::render(int width, int height, const ProbeInputs& inputs) {
    ProbeImage image;
    std::string error;
    if (!probe_.render(width, height, inputs, &image, &error)) {
        ADD_FAILURE() << "probe draw failed: " << error;
        image.width = width;
        image.height = height;
        image.rgba.assign(4 * static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f);
    }
    return image;
}

}  // namespace shader_probe
