/*
 * Gives the plugin its effect shader texts and exactly one input.
 */
#include "host/ffgl/ffglqs/Effect.h"

#include "shaders/EmbeddedShaders.h"

namespace ffglqs {

Effect::Effect()
{
    SetShaderTexts(fx::glsl::kEffectVertex, fx::glsl::kEffectHeader);
    SetMinInputs(1);
    SetMaxInputs(1);
}

}  // namespace ffglqs
