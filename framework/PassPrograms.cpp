#include "framework/PassPrograms.h"

#include "framework/FaultInjection.h"
#include "shaders/EmbeddedShaders.h"

#include <string>

namespace fx {
namespace {

bool compilePass(ffglex::FFGLShader& program, std::string_view name, std::string_view fragment,
                 std::string_view vertex = glsl::kPassVertex)
{
    if (faultInjected("pass-program", name)) {
        // Goes through the real compile-failure path rather than pretending.
        const std::string broken = std::string(fragment) + "\n#error injected failure\n";
        return program.Compile(vertex, broken);
    }
    return program.Compile(vertex, fragment);
}

}  // namespace

FFResult PassPrograms::compileAtInit(bool motionField, bool genericInertia)
{
    struct Step {
        ffglex::FFGLShader& program;
        std::string_view name;
        std::string_view fragment;
        bool wanted;
    };
    const std::string maskFragment =
        "#version 410 core\n" + std::string(glsl::kPersonMatteRead) + "\n" + std::string(glsl::kMaskFragment);
    const Step steps[] = {
        {mask, "mask", maskFragment, true},
        {blur, "blur", glsl::kBlurFragment, true},
        {motion, "motion", glsl::kMotionFragment, motionField},
        {physics, "physics", glsl::kPhysicsFragment, true},
        {bodyCells, "body-cells", glsl::kBodyCellsFragment, true},
        {bodyLabels, "body-labels", glsl::kBodyLabelsFragment, true},
        {bodySpring, "body-spring", glsl::kBodySpringFragment, true},
        {bodySpread, "body-spread", glsl::kBodySpreadFragment, true},
        {flowGradient, "flow-gradient", glsl::kFlowGradientFragment, true},
        {stabilise, "stabilise", glsl::kStabiliseFragment, true},
        {maskSmooth, "mask-smooth", glsl::kMaskSmoothFragment, true},
        {inertiaSpread, "inertia-spread", glsl::kInertiaSpreadFragment, genericInertia},
    };
    for (const Step& step : steps)
        if (step.wanted && !compilePass(step.program, step.name, step.fragment))
            return FF_FAIL;
    return FF_SUCCESS;
}

bool PassPrograms::debrisReady() const
{
    return debrisSimulation.IsReady() && debrisAtlas.IsReady() && debrisPieces.IsReady() && debrisBins.IsReady() &&
           debrisEmptyTiles.IsReady();
}

void PassPrograms::releaseDebris()
{
    for (ffglex::FFGLShader* program : {&debrisSimulation, &debrisAtlas, &debrisPieces, &debrisBins, &debrisEmptyTiles})
        program->FreeGLResources();
    for (ffglex::FFGLShader& program : debrisRender)
        program.FreeGLResources();
}

bool PassPrograms::compileDebris()
{
    const bool compiled = compilePass(debrisSimulation, "debris-simulation", glsl::kDebrisSimulationFragment) &&
                          compilePass(debrisAtlas, "debris-atlas", glsl::kDebrisAtlasFragment) &&
                          compilePass(debrisPieces, "debris-pieces", glsl::kDebrisPiecesFragment) &&
                          compilePass(debrisBins, "debris-bins", glsl::kDebrisBinsFragment) &&
                          compilePass(debrisEmptyTiles, "debris-empty-tiles", glsl::kDebrisEmptyTilesFragment);
    if (!compiled)
        releaseDebris();
    return compiled;
}

bool PassPrograms::compileDebrisShape(int shapeKind)
{
    if (shapeKind < 0 || shapeKind >= kDebrisShapeKinds) {
        releaseDebris();
        return false;
    }
    ffglex::FFGLShader& program = debrisRender[shapeKind];
    if (program.IsReady())
        return true;
    const std::string text = debrisShapeProgramText(glsl::kDebrisRenderFragment, shapeKind);
    if (compilePass(program, "debris-render", text, glsl::kDebrisTilesVertex))
        return true;
    releaseDebris();
    return false;
}

void PassPrograms::releaseAll()
{
    for (ffglex::FFGLShader* program : {&mask, &blur, &maskSmooth, &motion, &physics, &bodyCells, &bodyLabels, &bodySpring, &bodySpread,
                                        &flowGradient, &inertiaSpread,
                                        &stabilise, &reveal, &blit, &probeCopy})
        program->FreeGLResources();
    releaseDebris();
}

}  // namespace fx
