/*
 * Encodes one picture through FrameEncoder into the path AtomicOutput hands out, and commits it
 * only once the encoder has taken the pixels and ended well. planPngPicture runs first and fills
 * the OutputPlan that writePngPicture takes; both report a failure as false with a message.
 */
#include "PngFile.h"

#include "FfmpegPipe.h"

namespace qprender {

bool planPngPicture(const std::string& name, const ProtectedFiles& files, OutputPlan* plan, std::string* error)
{
    return planPngFile(name, plan, error)
        && checkOutputSparesReadFiles(*plan, files.input, files.inputKind, files.read, error);
}

bool writePngPicture(
    const OutputPlan& plan, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, std::string* error)
{
    auto output = AtomicOutput::begin(plan, error);
    if (!output)
        return false;
    EncodeRequest request;
    request.kind = EncodeKind::PngStill;
    request.path = output->writePath();
    request.width = width;
    request.height = height;
    request.rate = frameRateFromNumber(30.0);
    auto encoder = FrameEncoder::open(request, error);
    if (!encoder)
        return false;
    const bool written = encoder->write(rgba);
    std::string detail;
    // finish() stands first so that it runs even after a failed write: its detail can then go into
    // the message.
    if (!encoder->finish(&detail) || !written) {
        *error = "cannot write " + plan.finalPath + (detail.empty() ? "" : ": " + detail);
        return false;
    }
    if (!output->commit(&detail)) {
        *error = detail;
        return false;
    }
    return true;
}

}  // namespace qprender
