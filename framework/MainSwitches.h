// The live switches of the main program: features that cost every pixel while they are on
// and draw nothing while they are off. Each frame the framework works out which switches are
// off, and the main pass draws with a main program in which those features' parameters are
// constants at their off values, so that the GLSL compiler leaves their code out.
#pragma once

#include "host/ffgl/ffglqs/Plugin.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fx {

// One bit per switch, set while the switch is off. The framework's own five come first;
// an effect's switches take the bits from kFirstEffectSwitch on, in the order it declares them.
using VariantKey = uint32_t;
constexpr VariantKey kStudio3DOff = 1u << 0;
constexpr VariantKey kVolume3DOff = 1u << 1;
constexpr VariantKey kInertiaOff = 1u << 2;
constexpr VariantKey kMotionRevealOff = 1u << 3;
// "Scope" "Full Frame": the subject mask is 1 everywhere, so whatever an effect draws outside
// its subject is covered and the compiler can leave it out.
constexpr VariantKey kPersonScopeOff = 1u << 4;
constexpr int kFirstEffectSwitch = 5;
constexpr int kMaxEffectSwitches = 4;

// The switch needs the parameter above `above`; while the switch is off the parameter is
// declared as a constant at `offValue`.
struct SwitchCondition {
    std::string param;
    float above = 0.0f;
    float offValue = 0.0f;
};

// A switch is on while every one of its conditions holds. The main program must read the
// switch's parameters only behind that same test, so that fixing them at their off values
// while the switch is off cannot change the picture.
struct MainSwitch {
    std::string name;
    VariantKey bit = 0;
    std::vector<SwitchCondition> conditions;
};

// An effect's own switch, as it declares it in Configure (its bit is given by the order).
struct EffectSwitch {
    std::string name;
    std::vector<SwitchCondition> conditions;
};

class MainSwitches {
public:
    void Declare(MainSwitch mainSwitch);
    void Clear() { switches_.clear(); }
    const std::vector<MainSwitch>& All() const { return switches_; }

    // The bits of the switches that are off for these parameter values.
    VariantKey Off(const std::function<float(std::string_view)>& paramValue) const;
    // The parameters the variant for `off` declares as constants.
    std::vector<ffglqs::ParamConstant> ConstantsFor(VariantKey off) const;

private:
    std::vector<MainSwitch> switches_;
};

}  // namespace fx
