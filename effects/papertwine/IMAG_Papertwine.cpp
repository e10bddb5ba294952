#include "effects/papertwine/IMAG_Papertwine.h"

#include "shaders/EmbeddedShaders.h"

namespace {

constexpr int kLeafPaperPreset = 2;  // debris look used when "Material" is "Auto"
constexpr int kFullFrameAlphaMask = 2;

}  // namespace

IMAG_Papertwine::IMAG_Papertwine()
{
    AddParam(ffglqs::ParamRange::Create("Xerox", 0.6f, {0.0f, 1.0f}));
    AddParam(ffglqs::ParamRange::Create("Outline", 0.6f, {0.0f, 1.0f}));
    AddParam(ffglqs::ParamRange::Create("Shapes", 0.0f, {0.0f, 1.0f}));
    AddParam(ffglqs::ParamRange::Create("Paper", 0.6f, {0.0f, 1.0f}));
    AddParam(ffglqs::ParamRange::Create("Rate", 1.0f, {0.0f, 6.0f}));
    AddParam(ffglqs::ParamRange::Create("Background", 0.0f, {0.0f, 1.0f}));
    AddParam(ffglqs::ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ffglqs::ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
    Configure(std::string(fx::glsl::kPapertwineFragment), /*studio3D=*/true, kLeafPaperPreset, kFullFrameAlphaMask);
}

IMAG_Papertwine::~IMAG_Papertwine() = default;
