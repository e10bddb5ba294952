// Configure: the standard parameters, the configuration flags and the main program's source.
#include "framework/FXBase.h"
#include "framework/ShaderAssembly.h"
#include "shaders/EmbeddedShaders.h"

#include <algorithm>

namespace {

std::shared_ptr<ffglqs::Param> makeParam(const fx::StandardParamDefinition& definition)
{
    std::shared_ptr<ffglqs::Param> param;
    if (definition.isOption())
        param = ffglqs::ParamOption::Create(definition.name, definition.options, static_cast<size_t>(definition.defaultValue));
    else
        param = ffglqs::ParamRange::Create(definition.name, definition.defaultValue,
                                           RangeStruct{definition.minimum, definition.maximum});
    param->SetGroup(definition.group);
    return param;
}

}  // namespace

// The thresholds are those of the guards in the main wrapper and in the library's vol3D and
// maskAt.
void FXBase::DeclareMainSwitches(bool studio3D, const std::vector<fx::EffectSwitch>& effectSwitches)
{
    mainSwitches_.Clear();
    if (studio3D)
        mainSwitches_.Declare({"Studio_3D", fx::kStudio3DOff, {{"Studio_3D", 0.001f, 0.0f}}});
    // The library's volume relighting, when the effect offers it under its usual name.
    if (FindParam("Volume_3D"))
        mainSwitches_.Declare({"Volume_3D", fx::kVolume3DOff, {{"Volume_3D", 0.001f, 0.0f}}});
    if (genericInertiaOn_)
        mainSwitches_.Declare({"Inertia", fx::kInertiaOff, {{"Inertia", 0.0f, 0.0f}}});
    if (motionRevealOn_)
        mainSwitches_.Declare(
            {"Motion reveal", fx::kMotionRevealOff, {{"Motion_Mode", 0.5f, 0.0f}, {"Motion", 0.001f, 0.0f}}});
    // An option: its value is 0 ("Full Frame") or 1 ("Person"), so above 0.5 is maskAt's own test.
    if (FindParam("Scope"))
        mainSwitches_.Declare({"Person scope", fx::kPersonScopeOff, {{"Scope", 0.5f, 0.0f}}});
    const size_t count = std::min<size_t>(effectSwitches.size(), fx::kMaxEffectSwitches);
    for (size_t i = 0; i < count; ++i)
        mainSwitches_.Declare({effectSwitches[i].name, fx::VariantKey{1} << (fx::kFirstEffectSwitch + i),
                               effectSwitches[i].conditions});
}

void FXBase::Configure(const std::string& effectSource, bool studio3D, int defaultDebrisPreset, int maskDefaults,
                       const std::vector<fx::EffectSwitch>& effectSwitches)
{
    defaultDebrisPreset_ = std::clamp(defaultDebrisPreset, 0, 9);

    // An effect that brings its own motion controls keeps them; otherwise the framework's
    // motion field and reveal come with their four parameters.
    if (!FindParam("Motion_Sens")) {
        for (const auto& definition : fx::motionParams())
            AddParam(makeParam(definition));
        motionRevealOn_ = true;
        motionFieldOn_ = true;
    }
    // An effect that reads the body's motion itself does not want the whole picture displaced.
    genericInertiaOn_ = effectSource.find("bodyVel") == std::string::npos &&
                        effectSource.find("inertia") == std::string::npos;
    if (studio3D)
        AddParam(makeParam(fx::studio3DParam()));
    const auto masks = static_cast<fx::MaskDefaults>(std::clamp(maskDefaults, 0, 2));
    for (const auto& definition : fx::trailingParams(masks))
        AddParam(makeParam(definition));

    for (size_t i = 0; i < GetNumParams(); ++i)
        GetParam(i)->SetDisplayName(fx::displayNameOf(GetParam(i)->GetName()));

    DeclareMainSwitches(studio3D, effectSwitches);

    // A declared final mix that names no parameter of the effect would not compile; leave it out.
    if (!finalMixParam_.empty() && !FindParam(finalMixParam_))
        finalMixParam_.clear();
    const fx::AssemblyFlags flags{genericInertiaOn_, studio3D, motionRevealOn_, finalMixParam_};
    const std::string library = std::string(fx::glsl::kPersonMatteRead) + "\n" + std::string(fx::glsl::kCommonLibrary);
    const fx::AssemblyTexts texts{fx::glsl::kPreamble, fx::glsl::kMathWrappers, library, fx::glsl::kMainWrapper};
    SetFragmentShader(fx::assembleEffectSource(effectSource, flags, texts));
}
