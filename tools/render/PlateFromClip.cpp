/*
 * Decodes a clip once from its first frame, copies the frames at evenly spaced indices and hands
 * them to medianPlate.
 */
#include "PlateFromClip.h"

#include "CleanPlateKey.h"
#include "Interrupt.h"

namespace qprender {

bool cleanPlateFromClip(DecodeRequest clip, uint64_t clipFrames, uint32_t samples, RgbaImage* plate, std::string* error)
{
    if (clipFrames < 3) {
        *error = "the clean-plate key needs a clip of at least 3 frames whose frames ffprobe can count";
        return false;
    }
    // Sample indices count from the clip's first frame, so a leftover seek, skip or new rate would
    // shift them. clip is a copy; the caller's request stays as it was.
    clip.seekSeconds = 0.0;
    clip.dropSeconds = 0.0;
    clip.skipFrames = 0;
    clip.maxFrames = 0;
    clip.resampleRate = FrameRate{};
    const std::vector<uint64_t> wanted = evenSampleIndices(clipFrames, samples);
    auto decoder = FrameDecoder::open(clip, error);
    if (!decoder)
        return false;

    std::vector<RgbaImage> kept;
    RgbaImage frame;
    size_t nextWanted = 0;
    // Stops after the last wanted frame. The indices must rise strictly, since index never returns
    // to a repeated one.
    for (uint64_t index = 0; nextWanted < wanted.size(); ++index) {
        const FrameDecoder::Result result = decoder->next(frame);
        if (result == FrameDecoder::Result::End)
            break;  // fewer frames than counted: the median of what there is
        if (result == FrameDecoder::Result::Failed) {
            *error = interruptRequested() ? "interrupted" : "decoding the clip for the clean plate failed";
            return false;
        }
        if (index == wanted[nextWanted]) {
            kept.push_back(frame);
            ++nextWanted;
        }
    }
    // Reading may stop before the clip ends; the decoder is stopped then, so its status says nothing.
    decoder.reset();
    // Checked again because the clip may end before clipFrames.
    if (kept.size() < 3) {
        *error = "the clean-plate key found fewer than 3 frames in the clip";
        return false;
    }
    *plate = medianPlate(kept);
    return true;
}

}  // namespace qprender
