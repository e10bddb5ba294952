/*
 * Turns the network's batch of mattes into one merged matte in three draws. The first two shrink
 * each picture's matte to a single share, by way of one texel per matte row and then one per
 * picture; the third reads the network's mattes, those shares and the crops together. The later
 * draws read what the earlier ones wrote, so their order is fixed, and Create must have succeeded
 * before Run.
 */
#include "matte/MatteTiles.h"

#include "matte/MatteProgram.h"
#include "pipeline/PassDraw.h"
#include "shaders/EmbeddedShaders.h"

#include <string>

namespace fx::matte {
namespace {

constexpr const char* kBenchPassName = "matte-tiles";
constexpr const char* kFaultName = "matte-tiles";

}  // namespace

bool MatteTiles::Create(int matteWidth, int matteHeight, int pictures)
{
    Release();
    const std::string constants = "#version 410 core\n#define MATTE_WIDTH " + std::to_string(matteWidth)
        + "\n#define MATTE_HEIGHT " + std::to_string(matteHeight) + "\n#define PICTURES " + std::to_string(pictures)
        + "\n#define MAX_TILE_SHARE " + std::to_string(kMaxTileShare) + "\n#define TILE_FLOOR "
        + std::to_string(kTileFloor) + "\n#define CONFIRMING_CROP_FROM " + std::to_string(kConfirmingCropFrom) + "\n";
    const std::string shares(glsl::kMatteTileSharesFragment);
    // One shader source makes both reducing programs, with ROWS choosing the step. The chain stops
    // at the first failure, so what follows it is not tried.
    bool ok = compileMatteProgram(rowsProgram_, constants + "#define ROWS 1\n" + shares, kFaultName)
        && compileMatteProgram(sharesProgram_, constants + "#define ROWS 0\n" + shares, kFaultName)
        && compileMatteProgram(mergeProgram_, constants + std::string(glsl::kMatteTileMergeFragment), kFaultName);
    ok = ok && rows_.Create(1, matteHeight * pictures, GL_RGBA32F) && shares_.Create(1, pictures, GL_RGBA32F)
        && merged_.Create(matteWidth, matteHeight, GL_RGBA16F);
    // Some programs or targets may already exist here, so a failure frees whatever was made before
    // the chain stopped.
    if (!ok) {
        Release();
        return false;
    }
    return true;
}

void MatteTiles::Release()
{
    rowsProgram_.FreeGLResources();
    sharesProgram_.FreeGLResources();
    mergeProgram_.FreeGLResources();
    rows_.Release();
    shares_.Release();
    merged_.Release();
}

void MatteTiles::Run(GLuint networkMatte, GLuint cropsTexture, const ffglex::FFGLScreenQuad& quad)
{
    // The passes draw into targets with sizes of their own, so the caller's viewport is kept here
    // for the end.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    drawPass(kBenchPassName, rowsProgram_, rows_, quad, {PassTexture{0, "source", networkMatte}}, {});
    drawPass(kBenchPassName, sharesProgram_, shares_, quad, {PassTexture{0, "source", rows_.GetTextureID()}}, {});
    drawPass(kBenchPassName, mergeProgram_, merged_, quad,
        {PassTexture{0, "networkMatte", networkMatte}, PassTexture{1, "tileShares", shares_.GetTextureID()},
            PassTexture{2, "pictureCrops", cropsTexture}},
        {});
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace fx::matte
