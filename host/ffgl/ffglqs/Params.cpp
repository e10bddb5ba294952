/*
 * Keeps each parameter's value inside its range and turns it into display text. New values enter
 * through SetValue, which hands them to the virtual Conform: a plain clamp, or for options a clamp
 * followed by rounding to an index. Label lookups use that index and still check it against the
 * list.
 */
#include "host/ffgl/ffglqs/Params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ffglqs {

Param::Param(std::string name, FFUInt32 type, float defaultValue, RangeStruct range)
    : name_(std::move(name)), displayName_(name_), type_(type), range_(range)
{
    // Copies at most 16 bytes; the zero-initialised 17th byte is never written, so a longer name
    // is cut but stays terminated.
    std::strncpy(fixedName_, name_.c_str(), 16);
    defaultValue_ = Param::Conform(defaultValue);
    value_ = defaultValue_;
}

float Param::Conform(float value) const { return std::clamp(value, range_.min, range_.max); }

bool Param::SetValue(float value)
{
    // A NaN would pass through std::clamp, since both of its comparisons come out false.
    if (std::isnan(value))
        return false;
    value_ = Conform(value);
    return true;
}

std::string Param::GetDisplayText() const { return FormatParamNumber(value_); }

ParamRange::ParamRange(std::string name, float defaultValue, RangeStruct range)
    : Param(std::move(name), FF_TYPE_STANDARD, defaultValue, range)
{
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float defaultValue, RangeStruct range)
{
    return std::shared_ptr<ParamRange>(new ParamRange(std::move(name), defaultValue, range));
}

// The base is initialised before labels_, so the range is taken while labels is still full; three
// labels give 0 to 2.
ParamOption::ParamOption(std::string name, std::vector<std::string> labels, size_t defaultIndex)
    : Param(std::move(name), FF_TYPE_OPTION, static_cast<float>(defaultIndex),
            RangeStruct{0.0f, static_cast<float>(labels.empty() ? 0 : labels.size() - 1)}),
      labels_(std::move(labels))
{
}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, std::vector<std::string> labels,
                                                 size_t defaultIndex)
{
    return std::shared_ptr<ParamOption>(new ParamOption(std::move(name), std::move(labels), defaultIndex));
}

float ParamOption::Conform(float value) const
{
    // Hosts send the element value; a slightly off float still selects the nearest option.
    return std::round(Param::Conform(value));
}

std::string ParamOption::GetDisplayText() const
{
    const auto index = static_cast<size_t>(GetValue());
    return index < labels_.size() ? labels_[index] : std::string();
}

const std::string* ParamOption::GetElementName(size_t index) const
{
    return index < labels_.size() ? &labels_[index] : nullptr;
}

std::string FormatParamNumber(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
    std::string result(text);
    if (result.find('.') != std::string::npos) {
        while (!result.empty() && result.back() == '0')
            result.pop_back();
        if (!result.empty() && result.back() == '.')
            result.pop_back();
    }
    // A value such as -0.0001 prints as "-0.000" and trims to "-0", hence the last replacement.
    return result == "-0" ? "0" : result;
}

}  // namespace ffglqs
