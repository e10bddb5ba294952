/*
 * Turns the current parameter values into a key of switched-off features, and such a key into the
 * constants its program variant declares.
 */
#include "framework/MainSwitches.h"

#include <algorithm>

namespace fx {

void MainSwitches::Declare(MainSwitch mainSwitch) { switches_.push_back(std::move(mainSwitch)); }

VariantKey MainSwitches::Off(const std::function<float(std::string_view)>& paramValue) const
{
    VariantKey off = 0;
    for (const MainSwitch& s : switches_) {
        // The same single-precision comparison as the program's own guard.
        const bool on = std::all_of(s.conditions.begin(), s.conditions.end(),
            [&](const SwitchCondition& c) { return paramValue(c.param) > c.above; });
        // One failed condition is enough: Motion_Mode at 1 with Motion at 0 fails 0 > 0.001, so
        // kMotionRevealOff is set. A NaN value also compares false and counts as off.
        if (!on)
            off |= s.bit;
    }
    return off;
}

std::vector<ffglqs::ParamConstant> MainSwitches::ConstantsFor(VariantKey off) const
{
    std::vector<ffglqs::ParamConstant> constants;
    for (const MainSwitch& s : switches_)
        if ((off & s.bit) != 0)
            for (const SwitchCondition& c : s.conditions)
                constants.push_back({c.param, c.offValue});
    return constants;
}

}  // namespace fx
