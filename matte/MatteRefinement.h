// What one instance makes of the network's mattes before anything reads it: the frame's matte,
// and the tiles' where its picture has moved lately, steadied over time where the instance's own
// picture holds still; then a guided filter's model of it with that picture as the guide (a
// linear model of the matte in the picture's colour per texel of the matte). Shaders read the
// matte through personMatteAt (shaders/person_matte.glsl), which applies the model to the
// picture's colour at the point read, so the matte's edge lies on the picture's edges at full
// resolution as in the fields. Per instance, since the history is of the instance's own
// picture; made on first use, released with the instance's GL resources.
#pragma once

#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "host/ffgl/ffglex/FFGLShader.h"
#include "pipeline/PingPong.h"

namespace fx::matte {

// The guided filter's window radius in matte texels, and its regularisation on the picture's
// covariance (colours in [0, 1]): larger keeps the model closer to the matte's local mean.
constexpr int kGuideRadius = 1;
constexpr float kGuideEpsilon = 0.001f;
// A matte texel whose picture changed by at most kStillBelow in every channel since the last
// frame is still, from kMovingAbove it is moving; in between it is blended from one to the other.
constexpr float kStillBelow = 0.02f;
constexpr float kMovingAbove = 0.06f;
// The share of the last steadied matte kept on a still texel, per frame at 60 frames a second.
constexpr float kHoldPerFrameAt60 = 0.9f;
// The tiles' matte counts where the picture has moved lately: the memory of a texel's motion
// keeps this share of itself per frame at 60 frames a second once the texel holds still, and
// reaches kMotionReach texels around it.
constexpr float kMotionFadePerFrameAt60 = 0.98f;
constexpr int kMotionReach = 2;
// The crops' matte counts, too, where someone was confirmed lately (by the frame's own matte, by
// two crops that agree, or by a crop where the picture moves): that confirmation keeps this
// share of itself per frame at 60 frames a second, below one half a second after it was last
// renewed.
constexpr float kConfirmedFadePerFrameAt60 = 0.9885f;
// A tall crop's finding that no one confirms holds its crop open for about a second (this share of
// itself per frame at 60 frames a second), and the visiting crop reopens none on its place until it
// has faded below kCropRetryBelow, about three seconds later: the network's blobs on still ground.
constexpr float kCropTrialFadePerFrameAt60 = 0.9885f;
constexpr float kCropRetryBelow = 0.05f;
// Two crops that agree confirm someone where the memory of motion is above
// kAgreedWhereMovedAbove (the picture moved within about two and a half seconds) there or at
// any fourth texel within kAgreedWithin (about a person's width), where someone was confirmed in
// the last frame, or where one of them is a tall crop (kConfirmingCropFrom): on a picture held
// still the network marks the same blob on a small crop of the ground in every view of it.
constexpr float kAgreedWhereMovedAbove = 0.05f;
constexpr int kAgreedWithin = 16;
// What a tall crop finds next to where someone was confirmed takes that confirmation on, this
// many texels a frame: a confirmed part of a person spreads through what the crop finds of them.
constexpr int kConfirmedReach = 2;

// The model's texture format (ModelTexture).
constexpr GLenum kModelFormat = GL_RGBA32F;

// The picture the network read: its texture, size in pixels and corner inside the texture.
struct MattePicture {
    GLuint texture;
    int width;
    int height;
    float maxU;
    float maxV;
};

class MatteRefinement {
public:
    MatteRefinement() = default;
    MatteRefinement(const MatteRefinement&) = delete;
    MatteRefinement& operator=(const MatteRefinement&) = delete;

    // Programs and targets for a matte of width × height texels. False, with nothing kept, when
    // any of them cannot be made.
    bool Create(int matteWidth, int matteHeight);
    void Release();
    bool IsReady() const { return model_.GetGLID() != 0; }
    // A last frame to read: ready, and run since Create or Restart.
    bool HasHistory() const { return IsReady() && !fresh_; }

    // This frame's mattes (MatteTiles::MatteTexture: r the frame's, g and b the crops'; row 0 at the
    // top, matte-sized) as one, steadied against the last frame's keeping `hold` of it on still
    // texels, and the model fitted to it; the memory of motion keeps `motionFade` of itself, that
    // of confirmations `confirmedFade`, a tall crop's unconfirmed finding `trialFade`; `crops` are this frame's crops (CropPlacement::CropsTexture).
    // The caller's viewport is put back. The first run after Create or Restart keeps nothing, and
    // counts none of the tiles' matte.
    void Run(GLuint mattes, GLuint crops, const MattePicture& picture, float hold, float motionFade, float confirmedFade,
        float trialFade, const ffglex::FFGLScreenQuad& quad);
    // The next run starts a fresh history: for a frame that follows frames without the matte.
    void Restart() { fresh_ = true; }

    // The model (rgb the colour's weights, a one less the offset, row 0 at the top; linear
    // filtering), valid after a run.
    GLuint ModelTexture() const { return model_.GetTextureID(); }
    // rgb the picture as the network saw it, a the steadied matte, of the last run.
    GLuint StateTexture() const { return state_.Current().GetTextureID(); }
    // r: where the picture has moved lately (1 where it moved this frame); g: how far each texel
    // moved this frame (0 still, 1 moving); b: the crops' matte of this frame where it can lead to
    // someone confirmed (CropPlacement counts it); a: where someone
    // was confirmed lately; after a run.
    GLuint MotionTexture() const { return motion_.Current().GetTextureID(); }

private:
    ffglex::FFGLShader motionProgram_;
    ffglex::FFGLShader steady_;
    ffglex::FFGLShader coefficients_;
    ffglex::FFGLShader mean_;
    PingPongPair motion_;
    PingPongPair state_;
    ffglex::FFGLFBO fitted_;  // each window's model, before the mean over windows
    ffglex::FFGLFBO model_;
    bool fresh_ = true;
};

}  // namespace fx::matte
