/*
 * Builds the pass programs by two routes: compiled at once, or queued in a warm-up that the frame
 * code advances one share per call. Both take their fragment text through the same helper, so an
 * injected fault reaches either route. The debris programs succeed or fail as a group: a failure
 * in any of them releases them all, and a later attempt starts from nothing. Readiness is read
 * from the programs themselves, not from separate flags.
 */
#include "framework/PassPrograms.h"

#include "framework/FaultInjection.h"
#include "shaders/EmbeddedShaders.h"

#include <string>

namespace fx {
namespace {

std::string passText(std::string_view name, std::string_view fragment)
{
    // Goes through the real compile-failure path rather than pretending.
    if (faultInjected("pass-program", name))
        return std::string(fragment) + "\n#error injected failure\n";
    return std::string(fragment);
}

bool compilePass(ffglex::FFGLShader& program, std::string_view name, std::string_view fragment,
                 std::string_view vertex = glsl::kPassVertex)
{
    return program.Compile(vertex, passText(name, fragment));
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
    // A named local, because the table below keeps only a view of the text; a temporary would be
    // gone before the loop compiles it. The version line is put in front here so that it precedes
    // the shared matte code.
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
    // Programs that are not wanted are skipped and do not count as failures. Those linked before a
    // failure are kept until releaseAll.
    for (const Step& step : steps)
        if (step.wanted && !compilePass(step.program, step.name, step.fragment))
            return FF_FAIL;
    return FF_SUCCESS;
}

// Covers the five programs that every shape shares. The composite depends on the shape kind, so
// callers check it separately.
bool PassPrograms::debrisReady() const
{
    return debrisSimulation.IsReady() && debrisAtlas.IsReady() && debrisPieces.IsReady() && debrisBins.IsReady() &&
           debrisEmptyTiles.IsReady();
}

void PassPrograms::releaseDebris()
{
    // The queue goes first, so that no pending compile is left for a program freed below.
    debrisWarmUp.Clear();
    for (ffglex::FFGLShader* program : {&debrisSimulation, &debrisAtlas, &debrisPieces, &debrisBins, &debrisEmptyTiles})
        program->FreeGLResources();
    for (ffglex::FFGLShader& program : debrisRender)
        program.FreeGLResources();
}

bool PassPrograms::compileDebris()
{
    // The chain stops at the first failure. The text composed for the empty tiles is a temporary
    // that lives until the whole expression ends, long enough for its compile.
    const bool compiled = compilePass(debrisSimulation, "debris-simulation", glsl::kDebrisSimulationFragment) &&
                          compilePass(debrisAtlas, "debris-atlas", glsl::kDebrisAtlasFragment) &&
                          compilePass(debrisPieces, "debris-pieces", glsl::kDebrisPiecesFragment) &&
                          compilePass(debrisBins, "debris-bins", glsl::kDebrisBinsFragment) &&
                          compilePass(debrisEmptyTiles, "debris-empty-tiles",
                                      debrisCompositeText(glsl::kDebrisEmptyTilesFragment, glsl::kDebrisInputMix));
    if (!compiled)
        releaseDebris();
    return compiled;
}

bool PassPrograms::compileDebrisShape(int shapeKind)
{
    // Checked before the kind is used as an index; valid kinds run from 0 to kDebrisShapeKinds -
    // 1. An invalid one is treated like a failed compile and costs the whole group.
    if (shapeKind < 0 || shapeKind >= kDebrisShapeKinds) {
        releaseDebris();
        return false;
    }
    ffglex::FFGLShader& program = debrisRender[shapeKind];
    if (program.IsReady())
        return true;
    const std::string text =
        debrisShapeProgramText(debrisCompositeText(glsl::kDebrisRenderFragment, glsl::kDebrisInputMix), shapeKind);
    if (compilePass(program, "debris-render", text, glsl::kDebrisTilesVertex))
        return true;
    // Drops the shared programs too, so debrisReady turns false and compileDebris has to run again
    // before another shape can draw.
    releaseDebris();
    return false;
}

Readiness PassPrograms::debrisShare(int shapeKind)
{
    if (shapeKind < 0 || shapeKind >= kDebrisShapeKinds) {
        releaseDebris();
        return Readiness::Failed;
    }
    ffglex::FFGLShader& composite = debrisRender[shapeKind];
    // The only way to Ready: the call that links the last program still reports NotYet, and the
    // next one ends here.
    if (debrisReady() && composite.IsReady())
        return Readiness::Ready;
    // Refilled only when the previous queue has run out, so calls in later frames continue the
    // same work. If the shape changes midway, the old queue finishes first, and then the new
    // composite is queued.
    if (debrisWarmUp.Done()) {
        // Whatever is missing: all of them on first use, the composite alone for a new shape.
        debrisWarmUp.Clear();
        const std::string vertex(glsl::kPassVertex);
        const struct {
            ffglex::FFGLShader& program;
            const char* name;
            std::string_view fragment;
        } base[] = {{debrisSimulation, "debris-simulation", glsl::kDebrisSimulationFragment},
                    {debrisAtlas, "debris-atlas", glsl::kDebrisAtlasFragment},
                    {debrisPieces, "debris-pieces", glsl::kDebrisPiecesFragment},
                    {debrisBins, "debris-bins", glsl::kDebrisBinsFragment}};
        // The table is local to this block while the text may be built in a later frame, so the
        // lambda copies the name pointer and the fragment view instead of referring to `step`.
        for (const auto& step : base)
            if (!step.program.IsReady())
                debrisWarmUp.Queue(step.program, vertex,
                                   [name = step.name, fragment = step.fragment] { return passText(name, fragment); });
        if (!debrisEmptyTiles.IsReady())
            debrisWarmUp.Queue(debrisEmptyTiles, vertex, [] {
                return passText("debris-empty-tiles",
                                debrisCompositeText(glsl::kDebrisEmptyTilesFragment, glsl::kDebrisInputMix));
            });
        // The kind is captured by value, so the text is built for the shape that was queued even
        // if another is asked for meanwhile. This program also takes the tiles vertex shader
        // instead of the common pass one.
        if (!composite.IsReady())
            debrisWarmUp.Queue(composite, std::string(glsl::kDebrisTilesVertex), [shapeKind] {
                return passText("debris-render",
                                debrisShapeProgramText(debrisCompositeText(glsl::kDebrisRenderFragment, glsl::kDebrisInputMix),
                                                       shapeKind));
            });
    }
    if (debrisWarmUp.CompileShare() == Readiness::Failed) {
        releaseDebris();
        return Readiness::Failed;
    }
    // Drawn from the next frame on: this one had its share.
    return Readiness::NotYet;
}

bool PassPrograms::compileReveal() { return reveal.IsReady() || compilePass(reveal, "reveal", glsl::kRevealFragment); }

Readiness PassPrograms::revealShare()
{
    if (reveal.IsReady())
        return Readiness::Ready;
    // As with debris, a queue in progress is left alone and a finished one is refilled while the
    // program is not linked.
    if (revealWarmUp.Done()) {
        revealWarmUp.Clear();
        revealWarmUp.Queue(reveal, std::string(glsl::kPassVertex),
                           [] { return passText("reveal", glsl::kRevealFragment); });
    }
    // Drawn from the next frame on, like debris.
    return revealWarmUp.CompileShare() == Readiness::Failed ? Readiness::Failed : Readiness::NotYet;
}

void PassPrograms::releaseAll()
{
    // Cleared ahead of `reveal` for the same reason as the debris queue, which releaseDebris
    // clears itself.
    revealWarmUp.Clear();
    for (ffglex::FFGLShader* program : {&mask, &blur, &maskSmooth, &motion, &physics, &bodyCells, &bodyLabels, &bodySpring, &bodySpread,
                                        &flowGradient, &inertiaSpread,
                                        &stabilise, &reveal, &blit, &probeCopy})
        program->FreeGLResources();
    releaseDebris();
}

}  // namespace fx
