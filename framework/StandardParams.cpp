/*
 * Builds the definitions of the framework's standard parameters as plain data, in the order they
 * are returned. Two helpers fill the records, one for numeric ranges and one for option lists. No
 * state is kept, so each call returns fresh definitions.
 */
#include "framework/StandardParams.h"

#include <algorithm>

namespace fx {
namespace {

StandardParamDefinition range(const char* name, const char* group, float minimum, float maximum, float defaultValue)
{
    return StandardParamDefinition{name, group, minimum, maximum, defaultValue, {}};
}

StandardParamDefinition option(const char* name, const char* group, std::vector<std::string> labels, int defaultIndex)
{
    // An option is a range over its label indices: the twelve Material labels give 0 to 11. The
    // list must hold at least one label, and its size has to be read before the labels are moved
    // away below.
    const float last = static_cast<float>(labels.size() - 1);
    return StandardParamDefinition{name, group, 0.0f, last, static_cast<float>(defaultIndex), std::move(labels)};
}

}  // namespace

std::vector<StandardParamDefinition> motionParams()
{
    return {
        option("Motion_Mode", kMotionGroup, {"No Motion", "Motion"}, 0),
        range("Motion", kMotionGroup, 0.0f, 1.0f, 1.0f),
        range("Motion_Sens", kMotionGroup, 0.0f, 1.0f, 0.6f),
        range("Motion_Decay", kMotionGroup, 0.0f, 0.99f, 0.92f),
    };
}

StandardParamDefinition studio3DParam() { return range("Studio_3D", k3DGroup, 0.0f, 1.0f, 0.0f); }

std::vector<StandardParamDefinition> trailingParams(MaskDefaults maskDefaults)
{
    // These are indices into the Scope and Mask_Source labels below, so reordering those labels
    // means changing the numbers here. PersonLumaKey gives 1 and 1, "Person" with "Luma Key";
    // FullFrameAlpha gives 0 and 0.
    const int scope = maskDefaults == MaskDefaults::FullFrameAlpha ? 0 : 1;
    const int source = maskDefaults == MaskDefaults::PersonLumaKey ? 1 : 0;
    return {
        range("Debris", kDebrisGroup, 0.0f, 1.0f, 0.35f),
        range("Collide", kDebrisGroup, 0.0f, 1.0f, 1.0f),
        range("Ground", kDebrisGroup, 0.0f, 1.0f, 1.0f),
        option("Material", kDebrisGroup,
               {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
                "Sparks", "Sand Dust", "Digital"},
               0),
        range("Edge_Smooth", kMaskGroup, 0.0f, 1.0f, 0.8f),
        range("Inertia", kMotionGroup, 0.0f, 2.0f, 1.0f),
        option("Scope", kMaskGroup, {"Full Frame", "Person"}, scope),
        option("Mask_Source", kMaskGroup, {"Alpha (QelKeyer)", "Luma Key", "Person Matte"}, source),
        range("Luma_Key", kMaskGroup, 0.0f, 1.0f, 0.12f),
        option("Render_Scale", kOutputGroup, {"Auto", "Full", "75%", "50%"}, 0),
    };
}

// Works on a copy, so "Motion_Sens" gives "Motion Sens" and the lookup name stays as it was.
std::string displayNameOf(const std::string& name)
{
    std::string display = name;
    std::replace(display.begin(), display.end(), '_', ' ');
    return display;
}

}  // namespace fx
