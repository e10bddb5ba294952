// The main program of a frame: the general one, or its variant for the switches that are off.
#include "framework/FXBase.h"
#include "framework/FaultInjection.h"
#include "host/ffgl/ffglex/Scoped.h"

#include <string>

fx::VariantKey FXBase::MainSwitchesOff() const
{
    return mainSwitches_.Off([this](std::string_view name) { return ParamValueOr(name, 0.0f); });
}

std::string FXBase::MainVariantText(fx::VariantKey off) const
{
    std::string text = MainFragmentText(mainSwitches_.ConstantsFor(off));
    // Goes through the real compile-failure path rather than pretending.
    if (fx::faultInjected("main-variant", std::to_string(off)))
        text += "\n#error injected failure\n";
    return text;
}

fx::MainDraw FXBase::MainProgramsForFrame(bool firstDrawAllowed, bool ownFirstFrame)
{
    // With every switch on, the variant's text would be the general program's own.
    if (generalMainOnly_)
        return {};
    const auto textFor = [this](fx::VariantKey key) { return MainVariantText(key); };
    fx::MainDraw draw = ownFirstFrame
        ? mainVariants_.ForOwnFirstFrame(MainSwitchesOff(), MainVertexText(), textFor)
        : mainVariants_.ForFrame(MainSwitchesOff(), MainVertexText(), textFor, firstUseWaits_, firstDrawAllowed);
    // The SDK sent this frame's clock and parameters to the general program only.
    for (ffglex::FFGLShader* variant : {draw.variant, draw.onePixel})
        if (variant) {
            ffglex::ScopedShaderBinding binding(variant->GetGLID());
            SendStandardUniforms(*variant);
        }
    return draw;
}
