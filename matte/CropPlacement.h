// Where the network looks besides the whole frame: a fixed budget of crop slots placed each frame
// on the GPU from what the last frame showed (its steadied matte, its crops' findings and where
// the picture moved then). An occupancy grid of the frame is made by reduction; each tracking slot
// that still sees someone keeps its crop (moved only when the person has moved well off its
// centre, so that a crop does not chase small moves), the free ones take the best cells left in
// turn, the cells a crop covers suppressed for the next. A crop is sized so that the person in
// it fills most of its height, with the frame's aspect. The last slot visits the rest of the
// frame in turn, so that someone new is found. An empty slot is (0, 0, 0, 0): its picture draws
// nothing in the network. Per instance, since the evidence is of the instance's own picture.
#pragma once

#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "host/ffgl/ffglex/FFGLShader.h"
#include "matte/PersonMatteGL.h"
#include "pipeline/PingPong.h"

#include <array>

namespace fx::matte {

// The pictures of a run: the whole frame, kTrackingSlots crops on people, one visiting crop.
constexpr int kTrackingSlots = 5;
constexpr int kPictures = 1 + kTrackingSlots + 1;
constexpr int kVisitingSlot = kPictures - 1;
// The occupancy grid over the frame, and what of it counts: a texel of the evidence counts as
// someone from kSomeoneFrom (the steadied matte, a crop's finding, or how far it moved this
// frame: someone may be there); a cell is occupied where at least kOccupiedShare of it does.
constexpr int kGridColumns = 16;
constexpr int kGridRows = 9;
constexpr float kSomeoneFrom = 0.5f;
constexpr float kOccupiedShare = 0.04f;
// A crop's height (and width, in the frame's share) is the person's height over kPersonFill,
// within kSmallestCrop and kLargestCrop of the frame. The height is the evidence's, which the
// matte's soft edge and the motion make taller than the person: 0.7 of it measured best on
// vtest.avi (0.5 and 1 both lost recall), so the person fills about half. An opened crop takes
// the occupied cells within kPersonReachColumns and kPersonReachRows of its best cell as the
// person.
constexpr float kPersonFill = 0.7f;
constexpr float kSmallestCrop = 0.25f;
constexpr float kLargestCrop = 0.6f;
constexpr int kPersonReachColumns = 1;
constexpr int kPersonReachRows = 3;
// A kept crop moves once the new one's centre is more than kHysteresis of its size off, or its
// size changes by more than kHysteresisScale times.
constexpr float kHysteresis = 0.15f;
constexpr float kHysteresisScale = 1.25f;
// The visiting crop: kVisitColumns × kVisitRows places of kVisitSize of the frame each way,
// corner to corner, one a visit, kVisitsPerSecond visits a second (the whole frame in
// under a second); between visits its slot is empty.
constexpr int kVisitColumns = 3;
constexpr int kVisitRows = 2;
constexpr float kVisitSize = 0.55f;
constexpr float kVisitsPerSecond = 8.0f;

// The crop of an empty slot.
constexpr PictureCrop kEmptyCrop{0.0f, 0.0f, 0.0f, 0.0f};

// The visiting crop's place `index` (any integer: the places in turn).
PictureCrop visitingCrop(int index);

// When the visiting crop looks: a visit every 1 / kVisitsPerSecond seconds of the picture's time,
// at the next place each time.
class VisitSchedule {
public:
    // This frame's visiting crop after `seconds` since the last frame; empty between visits.
    PictureCrop Advance(float seconds);
    void Restart() { due_ = 0.0f, next_ = 0; }

private:
    float due_ = 0.0f;  // seconds until the next visit
    int next_ = 0;
};

// The evidence of the last frame, each matte-sized with row 0 at the top.
struct CropEvidence {
    GLuint steadied;  // a: the steadied matte
    GLuint motion;    // g: how far each texel moved this frame; b: the crops' findings
};

class CropPlacement {
public:
    CropPlacement() = default;
    CropPlacement(const CropPlacement&) = delete;
    CropPlacement& operator=(const CropPlacement&) = delete;

    // For evidence of matteWidth × matteHeight texels (multiples of the grid). False, with
    // nothing kept, when a program or target cannot be made.
    bool Create(int matteWidth, int matteHeight);
    void Release();
    bool IsReady() const { return occupancy_.GetGLID() != 0; }

    // This frame's crops from the last frame's evidence (none on a fresh start: the visiting
    // crop alone), with the visiting crop `visit`. The caller's viewport is put back.
    void Run(const CropEvidence* evidence, const PictureCrop& visit, const ffglex::FFGLScreenQuad& quad);
    // The next run forgets the crops before it.
    void Restart() { fresh_ = true; }

    // Texel (0, b): picture b's crop (left, top, right, bottom), after a run; kPictures tall.
    GLuint CropsTexture() const { return crops_.Current().GetTextureID(); }
    // The same as a target, for the test build's probe.
    const ffglex::FFGLFBO* CropsTarget() const { return &crops_.Current(); }
    // Texel (i, j): cell i, j of the grid (j 0 at the top): r the share of it that counts as
    // someone, g and b the top and bottom of that share, a its mean x (all in the frame's 0..1).
    GLuint OccupancyTexture() const { return occupancy_.GetTextureID(); }

private:
    ffglex::FFGLShader occupancyProgram_;
    ffglex::FFGLShader placeProgram_;
    ffglex::FFGLFBO occupancy_;
    PingPongPair crops_;
    bool fresh_ = true;
};

}  // namespace fx::matte
