/*
 * Draws random parameter changes and output sizes for the run. Every draw comes from one seeded
 * generator, so the same seed, parameter list and order of calls repeat the same show; an added
 * draw shifts all that follow.
 */
#include "RandomChanges.h"

#include "ParameterSettings.h"

#include "hostlib/HostABI.h"

#include <algorithm>
#include <cstdio>

namespace qplongplay {

RandomChanges::RandomChanges(const std::vector<hostlib::ParamInfo>& parameters, uint32_t seed) : random_(seed)
{
    for (const hostlib::ParamInfo& p : parameters)
        if (qprender::settableParameter(p))
            playable_.push_back(p);
}

std::vector<qprender::ParameterAssignment> RandomChanges::next(int count)
{
    std::vector<hostlib::ParamInfo> chosen;
    // Samples without replacement, so no parameter appears twice; a list shorter than `count` is
    // taken whole.
    std::sample(playable_.begin(), playable_.end(), std::back_inserter(chosen), count, random_);
    std::vector<qprender::ParameterAssignment> changes;
    for (const hostlib::ParamInfo& p : chosen) {
        if (p.type == hostlib::param_type::kOption) {
            std::uniform_int_distribution<size_t> element(0, p.elementNames.size() - 1);
            changes.push_back({p.name, p.elementNames[element(random_)]});
            continue;
        }
        float value = p.minimum;
        if (std::bernoulli_distribution(0.5)(random_))
            value = std::uniform_real_distribution<float>(p.minimum, p.maximum)(random_);
        // Rounds to the nearest whole number: 2.6 becomes 3.1, then 3.
        if (p.type == hostlib::param_type::kBoolean || p.type == hostlib::param_type::kInteger)
            value = static_cast<float>(static_cast<int>(value + 0.5f));
        char text[32];
        // Nine significant digits carry a float through text unchanged.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(std::min(value, p.maximum)));
        changes.push_back({p.name, text});
    }
    return changes;
}

qpbench::OutputSize RandomChanges::nextSize(qpbench::OutputSize base)
{
    static constexpr int kQuarters[] = {4, 3, 5, 6};
    const int quarters = kQuarters[std::uniform_int_distribution<int>(0, 3)(random_)];
    // Dividing by 8 before doubling keeps sides even: 180 at 5/4 is 900 / 8 = 112, then 224
    // instead of 225.
    const auto scaled = [quarters](uint32_t side) { return side * quarters / 8 * 2; };
    return {scaled(base.width), scaled(base.height)};
}

}  // namespace qplongplay
