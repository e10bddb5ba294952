// The network run on the whole frame and, in the same passes, on crops of it (tiles; each
// instance places its own, CropPlacement), so that people far from the camera, small in the
// frame, are seen larger (the network is made for people near it); then the frame's matte and
// the crops' merged on the frame's grid. Shared by the instances on a context with the network,
// whose output it reads in the same frame; where the crops' matte counts is each instance's to
// say (MatteRefinement).
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "host/ffgl/ffglex/FFGLShader.h"
#include "matte/PersonMatteGL.h"

namespace fx::matte {

// A tile whose matte calls more than this share of it a person adds nothing: a network made for
// people near the camera marks a large blob on a close crop of an empty floor. A person who
// fills a crop (one standing near the camera, taller than the largest crop) marks less than this.
constexpr float kMaxTileShare = 0.5f;
// A tile's matte adds only where it is this or more: below, a tile of a close-up would lay a haze
// of its soft values over the frame's matte.
constexpr float kTileFloor = 0.5f;
// A crop on people at least this share of the frame tall is on someone near enough to be found
// standing still: its finding may confirm them (MatteRefinement). The network's blobs on the
// ground are small, and so are the crops placed on them.
constexpr float kConfirmingCropFrom = 0.4f;

class MatteTiles {
public:
    MatteTiles() = default;
    MatteTiles(const MatteTiles&) = delete;
    MatteTiles& operator=(const MatteTiles&) = delete;

    // For `pictures` pictures a run (the first the whole frame, the others crops of it) of a
    // network whose matte is matteWidth × matteHeight, merged into mattes of that size (merged at
    // twice the size, the tiles' own detail, measured no better). False, with nothing kept, when
    // a program or target cannot be made.
    bool Create(int matteWidth, int matteHeight, int pictures);
    int Width() const { return merged_.GetWidth(); }
    int Height() const { return merged_.GetHeight(); }
    void Release();
    bool IsReady() const { return merged_.GetGLID() != 0; }

    // The network's mattes of the batch (PersonMatteGL::MatteTexture) of the crops in
    // `cropsTexture` (texel (0, b) picture b's; empty ones left out) on the frame's grid: r the
    // frame's matte, g the largest of the crops' where any counts (0 elsewhere), b the second
    // largest (where two crops agree), a the largest of the crops on people at least
    // kConfirmingCropFrom tall (the last picture is the visiting crop); row 0 at the top,
    // matte-sized. The caller's viewport is
    // put back.
    void Run(GLuint networkMatte, GLuint cropsTexture, const ffglex::FFGLScreenQuad& quad);
    GLuint MatteTexture() const { return merged_.GetTextureID(); }
    // r of texel (0, b): the share of picture b's matte at 0.5 or more, after a run.
    GLuint SharesTexture() const { return shares_.GetTextureID(); }

private:
    ffglex::FFGLShader rowsProgram_;
    ffglex::FFGLShader sharesProgram_;
    ffglex::FFGLShader mergeProgram_;
    ffglex::FFGLFBO rows_;  // 1 × (height · pictures)
    ffglex::FFGLFBO shares_;  // 1 × pictures
    ffglex::FFGLFBO merged_;
};

}  // namespace fx::matte
