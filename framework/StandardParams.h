// The framework's standard parameters, added by Configure after an effect's own.
#pragma once

#include <string>
#include <vector>

namespace fx {

// Which subject mask a fresh instance starts with ("Scope", "Mask_Source").
enum class MaskDefaults : int {
    PersonAlpha = 0,     // "Person", "Alpha (QelKeyer)"
    PersonLumaKey = 1,   // "Person", "Luma Key"
    FullFrameAlpha = 2,  // "Full Frame", "Alpha (QelKeyer)"
};

// The sections hosts that show parameter groups fold the standard parameters into. An effect
// files its own parameters under a group of its own, or under one of these where they belong.
inline constexpr const char* kMotionGroup = "Motion & Inertia";
inline constexpr const char* k3DGroup = "3D";
inline constexpr const char* kDebrisGroup = "Debris";
inline constexpr const char* kMaskGroup = "Mask & Keying";
inline constexpr const char* kOutputGroup = "Output";

struct StandardParamDefinition {
    std::string name;
    std::string group;
    float minimum = 0, maximum = 1, defaultValue = 0;  // ranges
    std::vector<std::string> options;                  // option labels; empty for a range
    bool isOption() const { return !options.empty(); }
};

// "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay": added when the effect has no "Motion_Sens".
std::vector<StandardParamDefinition> motionParams();
// "Studio_3D": added when the effect asks for the 3D studio look.
StandardParamDefinition studio3DParam();
// "Debris" … "Render_Scale", in host order, with the mask defaults applied.
std::vector<StandardParamDefinition> trailingParams(MaskDefaults maskDefaults);

// A parameter's display name: its name with every underscore replaced by a space.
std::string displayNameOf(const std::string& name);

}  // namespace fx
