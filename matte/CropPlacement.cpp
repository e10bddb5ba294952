/*
 * Decides each frame's crops on the GPU in two passes: one reduces the last frame's evidence to an
 * occupancy grid, the next turns that grid, the previous crops and the visiting crop into a column
 * of crop texels. The visit is worked out on the CPU and passed in as a uniform. Run needs a
 * successful Create before it, and the fresh flag decides whether the evidence is read at all.
 */
#include "matte/CropPlacement.h"

#include "host/ffgl/ffglex/Scoped.h"
#include "matte/MatteProgram.h"
#include "pipeline/PassDraw.h"
#include "shaders/EmbeddedShaders.h"

#include <string>

namespace fx::matte {
namespace {

constexpr const char* kBenchPassName = "matte-crops";
constexpr const char* kFaultName = "matte-crops";

std::string constantsOf(int width, int height)
{
    auto define = [](const char* name, auto value) { return "#define " + std::string(name) + " " + std::to_string(value) + "\n"; };
    return "#version 410 core\n" + define("MATTE_WIDTH", width) + define("MATTE_HEIGHT", height)
        + define("GRID_COLUMNS", kGridColumns) + define("GRID_ROWS", kGridRows) + define("SOMEONE_FROM", kSomeoneFrom)
        + define("OCCUPIED_SHARE", kOccupiedShare) + define("PERSON_FILL", kPersonFill)
        + define("SMALLEST_CROP", kSmallestCrop) + define("LARGEST_CROP", kLargestCrop)
        + define("PERSON_REACH_COLUMNS", kPersonReachColumns) + define("PERSON_REACH_ROWS", kPersonReachRows)
        + define("HYSTERESIS", kHysteresis) + define("HYSTERESIS_SCALE", kHysteresisScale)
        + define("TRACKING_SLOTS", kTrackingSlots);
}

}  // namespace

// The second modulo lifts negative indices into range: -1 gives place 5. Index 4 is column 1, row
// 1, so left is 0.45 × 1 / 2 = 0.225 and top 0.45, giving (0.225, 0.45, 0.775, 1).
PictureCrop visitingCrop(int index)
{
    const int places = kVisitColumns * kVisitRows;
    const int place = ((index % places) + places) % places;
    const float left = (1.0f - kVisitSize) * static_cast<float>(place % kVisitColumns) / (kVisitColumns - 1);
    const float top = (1.0f - kVisitSize) * static_cast<float>(place / kVisitColumns) / (kVisitRows - 1);
    return {left, top, left + kVisitSize, top + kVisitSize};
}

PictureCrop VisitSchedule::Advance(float seconds)
{
    // The overshoot is carried into the next wait to keep the average rate: 0.01 s left less a
    // 0.02 s frame gives -0.01, so the next wait is 0.115 s instead of 0.125.
    due_ -= seconds;
    if (due_ > 0.0f)
        return kEmptyCrop;
    // A long pause starts the count again rather than visiting in a burst.
    due_ = due_ < -1.0f / kVisitsPerSecond ? 1.0f / kVisitsPerSecond : due_ + 1.0f / kVisitsPerSecond;
    return visitingCrop(next_++);
}

bool CropPlacement::Create(int matteWidth, int matteHeight)
{
    Release();
    const std::string constants = constantsOf(matteWidth, matteHeight);
    // The remainder checks give every grid cell a whole number of evidence texels.
    bool ok = matteWidth % kGridColumns == 0 && matteHeight % kGridRows == 0
        && compileMatteProgram(occupancyProgram_, constants + std::string(glsl::kMatteCropOccupancyFragment), kFaultName)
        && compileMatteProgram(placeProgram_, constants + std::string(glsl::kMatteCropPlaceFragment), kFaultName);
    ok = ok && occupancy_.Create(kGridColumns, kGridRows, GL_RGBA32F) && crops_.Create(1, kPictures, GL_RGBA32F);
    if (!ok) {
        Release();
        return false;
    }
    fresh_ = true;
    return true;
}

void CropPlacement::Release()
{
    occupancyProgram_.FreeGLResources();
    placeProgram_.FreeGLResources();
    occupancy_.Release();
    crops_.Release();
    fresh_ = true;
}

void CropPlacement::Run(const CropEvidence* evidence, const PictureCrop& visit, const ffglex::FFGLScreenQuad& quad)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Without evidence the occupancy pass is skipped and its texture keeps old contents, so
    // freshStart has to tell the placing shader. This test also guards the dereferences of
    // evidence below.
    const bool fresh = fresh_ || evidence == nullptr;
    if (!fresh)
        drawPass(kBenchPassName, occupancyProgram_, occupancy_, quad,
            {PassTexture{0, "steadied", evidence->steadied}, PassTexture{1, "motion", evidence->motion}}, {});
    {
        // A uniform stays with its program after unbinding, so the draw below still sees this
        // value.
        const ffglex::ScopedShaderBinding bound(placeProgram_.GetGLID());
        placeProgram_.Set("visit", visit.left, visit.top, visit.right, visit.bottom);
    }
    drawPass(kBenchPassName, placeProgram_, crops_.Next(), quad,
        {PassTexture{0, "occupancy", occupancy_.GetTextureID()},
            PassTexture{1, "previousCrops", crops_.Current().GetTextureID()}},
        {PassUniform::Float("freshStart", fresh ? 1.0f : 0.0f)});
    // The pass read Current while writing Next; flipping makes the new crops the ones CropsTexture
    // returns and the next run reads.
    crops_.Flip();
    fresh_ = false;
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace fx::matte
