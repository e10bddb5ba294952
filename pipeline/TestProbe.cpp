/*
 * Overwrites the bound framebuffer with a single intermediate texture or with warm-up counters, so
 * that a test can read them back as pixels. One path picks a texture by name and draws it through
 * a copy program; the other needs no shader and carries its numbers in a clear colour. Both put
 * back the viewport or clear colour they change.
 */
#include "pipeline/TestProbe.h"

#include "framework/WarmUpReport.h"

#include "host/ffgl/ffglex/Scoped.h"
#include "pipeline/PassDraw.h"
#include "shaders/EmbeddedShaders.h"

namespace fx {

void copyProbedTarget(std::string_view name, FieldTargets& fields, StabilisationTargets& stab,
                      const DebrisState& debris, const ffglex::FFGLFBO* debrisCanvas,
                      const ffglex::FFGLFBO* matteCrops, PassPrograms& programs, const ffglex::FFGLScreenQuad& quad)
{
    const ffglex::FFGLFBO* source = nullptr;
    // The last character of a debris state name is its index: for "debrisS2", '2' - '0' gives 2.
    // Spelling out the four names keeps that index within 0 to 3.
    if (name == "maskField")
        source = &fields.mask.Current();
    else if (name == "maskA")
        source = &fields.maskA;
    else if (name == "motionField")
        source = &fields.motion.Current();
    else if (name == "physField")
        source = &fields.physics.CurrentPhysics();
    else if (name == "physVelocityField")
        source = &fields.physics.CurrentVelocity();
    else if (name == "inertiaField")
        source = &fields.physics.InertiaSpread();
    else if (name == "stabilisedInput")
        source = &stab.stabilised.Current();
    else if (name == "revealField")
        source = &stab.reveal.Current();
    else if (name == "debrisS0" || name == "debrisS1" || name == "debrisS2" || name == "debrisS3")
        source = &debris.Current().state[name.back() - '0'];
    else if (name == "debrisAtlas")
        source = &debris.Current().atlas;
    else if (name == "debrisCanvas")
        source = debrisCanvas;
    else if (name == "matteCrops")
        source = matteCrops;
    // Null stands for an unknown name or an absent optional target, id 0 for one without a
    // framebuffer; the picture then stays as it was.
    if (!source || source->GetGLID() == 0)
        return;
    if (!programs.probeCopy.IsReady() && !programs.probeCopy.Compile(glsl::kPassVertex, glsl::kProbeCopyFragment))
        return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Matching the viewport to the source gives one pixel per texel, so values arrive unscaled.
    glViewport(0, 0, source->GetWidth(), source->GetHeight());
    {
        ffglex::ScopedShaderBinding shader(programs.probeCopy.GetGLID());
        ScopedTextureUnits units;
        units.Bind(0, source->GetTextureID());
        programs.probeCopy.Set("src", 0);
        quad.Draw();
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void writeWarmUpProbe(float featuresDrawn)
{
    const WarmUpCounts counts = takeWarmUpCounts();
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    // Feature flags add up: matte and reveal give 1 + 4 = 5 in blue. Values above 1 survive only
    // in a float target.
    glClearColor(static_cast<float>(counts.compiles), static_cast<float>(counts.firstDraws), featuresDrawn, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

}  // namespace fx
