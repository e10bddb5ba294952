/*
 * Scores the plugin's person matte on one clip against a key made from the clip itself. The probed
 * size shapes the decoding, the plugin host and the field grid, so probing comes first, followed
 * by the clean plate that every frame is keyed against. Each decoded frame then gives a truth
 * matte and a rendered one, and their comparison is pooled into the score. The previous frame's
 * matte and picture are carried along for the flicker measure.
 */
#include "ClipScore.h"

#include "FfmpegPipe.h"
#include "HostClock.h"
#include "MediaProbe.h"
#include "ParameterSettings.h"
#include "PlateFromClip.h"
#include "PluginHost.h"

namespace qpmatte {

std::vector<qprender::ParameterAssignment> matteAlphaSettings()
{
    return {{"Scope", "Person"},      {"Mask_Source", "Person Matte"}, {"Outline", "0"},
            {"Shapes", "0"},          {"Background", "0"},             {"Inertia", "0"},
            {"Studio_3D", "0"},       {"Volume_3D", "0"},              {"Motion_Mode", "No Motion"},
            {"Render_Scale", "Full"}, {"Mix", "1"},                    {"Debris", "0"}};
}

bool scoreClip(const std::string& path, const ClipScoreSettings& settings, ClipScore* score, std::string* error)
{
    // A still or a numbered sequence is read at 25 pictures a second.
    qprender::MediaInfo media;
    if (!qprender::probeMedia(path, qprender::frameRateFromNumber(25.0), &media, error))
        return false;
    qprender::DecodeRequest whole;
    whole.source = media.source;
    whole.width = media.width;
    whole.height = media.height;
    qprender::RgbaImage plate;
    if (!qprender::cleanPlateFromClip(whole, media.frameCount, settings.plateFrames, &plate, error))
        return false;

    auto host = qprender::PluginHost::open(settings.pluginPath, media.width, media.height, error);
    if (!host)
        return false;
    // The names are resolved against the parameters that the opened host reports, so this has to
    // follow open.
    const qprender::ParameterResolution parameters = qprender::resolveParameters(host->parameters(), matteAlphaSettings());
    // From here on a failure clears ok instead of returning, so that control still reaches
    // host->close() at the end.
    bool ok = parameters.ok();
    if (!ok)
        *error = parameters.error;
    ok = ok && host->setParameters(parameters.values, error);

    // Only this copy is capped: the plate was asked for over media.frameCount frames, however few
    // are scored.
    qprender::DecodeRequest request = whole;
    request.maxFrames = settings.frames;
    auto decoder = ok ? qprender::FrameDecoder::open(request, error) : nullptr;
    ok = ok && decoder != nullptr;

    *score = ClipScore{path, media.width, media.height, fieldHeightFor(media.width, media.height), 0, {}, {}, {}, {}};
    const qprender::HostClock clock(media.rate.value > 0.0 ? media.rate.value : 25.0, 120.0, 0.0);
    qprender::RgbaImage frame;
    std::vector<uint8_t> rendered, previousPicture;
    std::vector<float> previousMatte;
    while (ok && score->frames < settings.frames) {
        const qprender::FrameDecoder::Result result = decoder->next(frame);
        if (result == qprender::FrameDecoder::Result::End)
            break;
        if (result == qprender::FrameDecoder::Result::Failed) {
            *error = "reading frame " + std::to_string(score->frames) + " of " + path + " failed";
            ok = false;
            break;
        }
        // The key and the picture copy are taken before premultiply changes frame.pixels in place;
        // taken after it, they would hold colours already scaled by alpha.
        const std::vector<float> truth = qprender::cleanPlateMatte(frame, plate, settings.key);
        const std::vector<uint8_t> picture = frame.pixels;
        qprender::premultiply(frame.pixels);
        if (!host->renderFrame(clock.frame(score->frames), frame.pixels, &rendered, error)) {
            ok = false;
            break;
        }
        const std::vector<float> matte = alphaOf(rendered);
        score->full.add(countMasks(matte, truth));
        const uint32_t w = media.width, h = media.height, fh = score->fieldHeight;
        // Averaging comes before the 0.5 threshold: at 1920×1080 on a 480×270 field a cell covers
        // 4 × 4 pixels, so 8 of them at 1 and the rest at 0 give 0.5, which counts as subject.
        score->field.add(countMasks(areaMean(matte, w, h, kFieldWidth, fh), areaMean(truth, w, h, kFieldWidth, fh)));
        // The first frame has nothing to be compared with, so n frames add n − 1 comparisons.
        if (!previousMatte.empty())
            score->flicker.add(matteFlicker(matte, previousMatte, picture, previousPicture));
        score->edge.add(edgeGradient(matte, picture, w, h));
        previousMatte = matte;
        previousPicture = picture;
        ++score->frames;
    }
    // The decoder can still report an error after its last frame, which fails the clip although
    // its frames were scored.
    if (ok && decoder && !decoder->finish(error))
        ok = false;
    if (ok && score->frames == 0) {
        *error = path + " gave no frame";
        ok = false;
    }
    host->close();
    return ok;
}

}  // namespace qpmatte
