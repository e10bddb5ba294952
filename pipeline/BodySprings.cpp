/*
 * Turns the mask and the previous physics fields into one spring step per body on a coarse grid of
 * cells. Run's passes form a chain: each reads textures the earlier ones have just drawn, so their
 * order is fixed. Spring history comes in through the caller's previous physics and velocity
 * textures, not from the grids kept here. Create has to succeed before Run.
 */
#include "pipeline/BodySprings.h"

#include "pipeline/PassDraw.h"

namespace fx {

bool BodySprings::Create(int fieldWidth, int fieldHeight)
{
    Release();
    // Sums of up to 256 texels and the springs, read back into half-float fields: no rounding on
    // the way; names are cell indices, exact in single precision.
    constexpr GLenum kFormat = GL_RGBA32F;
    // Rounds up, so a field 270 texels high gets 17 cells, the last covering only 14 texels.
    const int width = CellsFor(fieldWidth);
    const int height = CellsFor(fieldHeight);
    // The && chain runs left to right: cellSums_ attaches the textures of cells_ and state_, so
    // both must exist first.
    const bool made = cells_.Create(width, height, kFormat) && state_.Create(width, height, kFormat) &&
                      cellSums_.Create(cells_, state_) && labels_.Create(width, height, kFormat) &&
                      bodies_.Create(width, height, kFormat) && spread_.Create(width, height, kFormat);
    if (!made) {
        Release();
        return false;
    }
    clearTargets({&spread_});
    fieldWidth_ = fieldWidth;
    fieldHeight_ = fieldHeight;
    return true;
}

void BodySprings::Release()
{
    // Goes before cells_ and state_, whose textures it attaches and which must outlive it.
    cellSums_.Release();
    cells_.Release();
    state_.Release();
    labels_.Release();
    bodies_.Release();
    spread_.Release();
}

bool BodySprings::Complete() const
{
    return cells_.GetGLID() && state_.GetGLID() && cellSums_.GetGLID() && labels_.Exists() && bodies_.GetGLID() &&
           spread_.GetGLID();
}

void BodySprings::Run(PassPrograms& programs, const ffglex::FFGLScreenQuad& quad, GLuint maskField,
                      GLuint previousPhysics, GLuint previousVelocity, float deltaTime, float inertia)
{
    drawPass("body-cells", programs.bodyCells, cellSums_, quad,
             {PassTexture{0, "fieldTex", maskField}, PassTexture{1, "physTex", previousPhysics},
              PassTexture{2, "physVTex", previousVelocity}},
             {PassUniform::Float("cellSize", static_cast<float>(kCellSize))});
    for (int run = 0; run < kLabelRuns; ++run) {
        drawPass("body-labels", programs.bodyLabels, labels_.Next(), quad,
                 {PassTexture{0, "cellsTex", cells_.GetTextureID()},
                  PassTexture{1, "labelsTex", labels_.Current().GetTextureID()}},
                 {PassUniform::Float("firstRun", run == 0 ? 1.0f : 0.0f)});
        // Makes the names just drawn current, so the next run reads them while drawing into the
        // other target, and the later passes get the last run's result.
        labels_.Flip();
    }
    drawPass("body-spring", programs.bodySpring, bodies_, quad,
             {PassTexture{0, "cellsTex", cells_.GetTextureID()}, PassTexture{1, "stateTex", state_.GetTextureID()},
              PassTexture{2, "labelsTex", labels_.Current().GetTextureID()}},
             {PassUniform::Float("dt", deltaTime), PassUniform::Float("inertia", inertia),
              PassUniform::Float("cellSize", static_cast<float>(kCellSize)),
              PassUniform::Vec2("fieldTexels", static_cast<float>(fieldWidth_), static_cast<float>(fieldHeight_))});
    drawPass("body-spread", programs.bodySpread, spread_, quad,
             {PassTexture{0, "labelsTex", labels_.Current().GetTextureID()},
              PassTexture{1, "springsTex", bodies_.GetTextureID()}},
             {});
}

}  // namespace fx
