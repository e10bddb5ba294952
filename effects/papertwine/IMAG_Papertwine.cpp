/*
 * Sets up a paper collage effect entirely in its constructor, leaving the drawing to the base
 * class. The effect's own parameters come first, then the choice of the final mix, and Configure
 * last, since it must follow both.
 */
#include "effects/papertwine/IMAG_Papertwine.h"

#include "framework/StandardParams.h"
#include "shaders/EmbeddedShaders.h"

namespace {

constexpr int kLeafPaperPreset = 2;  // debris look used when "Material" is "Auto"
constexpr int kFullFrameAlphaMask = 2;
constexpr const char* kCollageGroup = "Collage";

// Returns the base parameter type with its group already set, so the result can go straight into
// AddParam.
std::shared_ptr<ffglqs::Param> rangeIn(const char* group, const char* name, float defaultValue, RangeStruct range)
{
    auto param = ffglqs::ParamRange::Create(name, defaultValue, range);
    param->SetGroup(group);
    return param;
}

}  // namespace

IMAG_Papertwine::IMAG_Papertwine()
{
    AddParam(rangeIn(kCollageGroup, "Xerox", 0.6f, {0.0f, 1.0f}));
    AddParam(rangeIn(kCollageGroup, "Outline", 0.6f, {0.0f, 1.0f}));
    AddParam(rangeIn(kCollageGroup, "Shapes", 0.0f, {0.0f, 1.0f}));
    AddParam(rangeIn(kCollageGroup, "Paper", 0.6f, {0.0f, 1.0f}));
    AddParam(rangeIn(kCollageGroup, "Rate", 1.0f, {0.0f, 6.0f}));
    AddParam(rangeIn(kCollageGroup, "Background", 0.0f, {0.0f, 1.0f}));
    // The volume relighting sits with the framework's studio relighting.
    AddParam(rangeIn(fx::k3DGroup, "Volume_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(rangeIn(kCollageGroup, "Mix", 1.0f, {0.0f, 1.0f}));
    DeclareFinalMix("Mix");
    // The torn-shapes loop is skipped while "Shapes" is 0.
    const std::vector<fx::EffectSwitch> switches = {{"Shapes", {{"Shapes", 0.0f, 0.0f}}}};
    // "Shapes" defaults to 0, which lies in its switch's range from 0 to 0, so a new instance
    // starts with that loop left out.
    Configure(
        std::string(fx::glsl::kPapertwineFragment), /*studio3D=*/true, kLeafPaperPreset, kFullFrameAlphaMask, switches);
}

IMAG_Papertwine::~IMAG_Papertwine() = default;
