// The person-matte network run in GL passes: one draw per pass of the generated pass list
// (several layers fused into one) with the pass's generated program, each tensor a pooled target's corner (four
// channels a texel, slices side by side; see glsl/tensor.glsl), the weights in one uniform buffer. Everything is made at
// InitGL, all or nothing, and released at DeInitGL; no destructor makes a GL call.
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"
#include "framework/ProgramWarmUp.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "host/ffgl/ffglex/FFGLShader.h"
#include "matte/NetworkDescription.h"
#include "matte/TensorTarget.h"
#include "matte/WeightBuffer.h"

#include <memory>
#include <vector>

namespace fx::matte {

// A part of the picture, (left, top, right, bottom) in 0..1 from its top left corner.
struct PictureCrop {
    float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
};
static_assert(sizeof(PictureCrop) == 4 * sizeof(float), "handed to GL as a vec4 each");

class PersonMatteGL {
public:
    // The most pictures one run takes.
    static constexpr int kMaxBatch = 16;

    // `batch` pictures a run (1 to kMaxBatch): the frame, or parts of it, each through the
    // network on its own, all in the same passes (each tensor's target holds one copy a picture).
    explicit PersonMatteGL(int batch = 1) : batch_(batch < 1 ? 1 : batch > kMaxBatch ? kMaxBatch : batch) {}
    PersonMatteGL(const PersonMatteGL&) = delete;
    PersonMatteGL& operator=(const PersonMatteGL&) = delete;

    // Compiles the programs, uploads the weights and makes the targets; on any failure
    // releases what it made and returns false.
    bool InitGL();
    // The same, with the programs left to CompileShare, a share a frame.
    bool BeginInitGL();
    // One frame's share of the programs' compiles; on a failure everything is released.
    Readiness CompileShare();
    // The rest of them now, waiting for each; the same on a failure.
    Readiness CompileAllNow();
    void DeInitGL();
    bool IsMade() const { return targetCount_ > 0; }
    bool IsReady() const { return IsMade() && programsLinked_; }

    int Batch() const { return batch_; }

    // Runs the network on the width × height picture in `inputTexture` (its corner at maxU,
    // maxV in texture coordinates): picture b of the batch is crops[b] of it (the whole picture
    // where crops has no entry b). Leaves the caller's framebuffer, program, texture units and
    // viewport as they were. False when not ready.
    bool Run(GLuint inputTexture, int width, int height, float maxU, float maxV, const ffglex::FFGLScreenQuad& quad,
             const std::vector<PictureCrop>& crops = {});
    // The same with the crops in a texture, texel (0, b) picture b's (as CropPlacement writes
    // them): a picture whose crop is empty (right <= left) draws no fragment in any pass, and
    // its matte rows keep what they held.
    bool Run(GLuint inputTexture, int width, int height, float maxU, float maxV, const ffglex::FFGLScreenQuad& quad,
             GLuint cropsTexture);

    // The probability of a person per matte pixel in the red channel, row 0 at the top of the
    // picture (sample it at 1 − v); picture b of the batch in rows [b · h, (b + 1) · h) of the
    // matte's h rows. Its target holds nothing else.
    GLuint MatteTexture() const;
    // The crops of the last run, texel (0, b) picture b's.
    GLuint CropsTexture() const { return cropsTexture_; }

    // For tests, the steps of Run one at a time (they change the viewport): the input pass, then
    // passes 1 to passCount − 1 in order; and the target that holds a tensor written by a pass,
    // until a later pass reuses it.
    void DrawInputPass(GLuint inputTexture, int width, int height, float maxU, float maxV,
        const ffglex::FFGLScreenQuad& quad, const std::vector<PictureCrop>& crops = {});
    void DrawInputPass(GLuint inputTexture, int width, int height, float maxU, float maxV,
        const ffglex::FFGLScreenQuad& quad, GLuint cropsTexture);
    void DrawPass(int index, const ffglex::FFGLScreenQuad& quad);
    const TensorTarget& TargetOf(int tensor) const;

private:
    // The rows pooled target `target` needs for the batch.
    int rowsForBatch(int target) const;
    // The crops given as a list, in the texture kept for them.
    GLuint UploadCrops(const std::vector<PictureCrop>& crops);

    const Network& network_ = personMatteNetwork();
    int batch_;
    // Once every program is linked: each reads its weights' window at the same binding point.
    void BindWeightBlocks();

    std::unique_ptr<ffglex::FFGLShader[]> programs_;  // as Network::programs
    ProgramWarmUp warmUp_;
    bool programsLinked_ = false;
    WeightBuffer weights_;
    std::vector<LayerWeightPlacement> placements_;
    std::unique_ptr<TensorTarget[]> targets_;
    int targetCount_ = 0;
    ffglex::FFGLFBO givenCrops_;  // 1 × kMaxBatch
    GLuint cropsTexture_ = 0;     // the crops of the run being drawn
};

}  // namespace fx::matte
