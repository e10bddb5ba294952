// Host-visible parameters: a range (type 10) or an option list (type 11, value = index).
// Values are exchanged in the parameter's real range, as FFGL 2.1 hosts expect.
#pragma once

#include "host/ffgl/FFGLTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace ffglqs {

class Param {
public:
    virtual ~Param() = default;

    const std::string& GetName() const { return name_; }
    // The name as the host's get-name call returns it: 16 bytes, zero padded (and terminated).
    const char* GetFixedWidthName() const { return fixedName_; }
    FFUInt32 GetType() const { return type_; }
    const std::string& GetDisplayName() const { return displayName_; }
    void SetDisplayName(std::string displayName) { displayName_ = std::move(displayName); }
    // The section a host that shows groups files the parameter under; empty: none.
    const std::string& GetGroup() const { return group_; }
    void SetGroup(std::string group) { group_ = std::move(group); }

    float GetDefault() const { return defaultValue_; }
    float GetValue() const { return value_; }
    RangeStruct GetRange() const { return range_; }
    // Stores the value limited to the range (options: rounded to the nearest index).
    // A NaN is refused and the stored value kept.
    bool SetValue(float value);
    // What the host shows for the current value: the number, or the selected label.
    virtual std::string GetDisplayText() const;

    virtual size_t GetElementCount() const { return 0; }
    virtual const std::string* GetElementName(size_t) const { return nullptr; }

protected:
    Param(std::string name, FFUInt32 type, float defaultValue, RangeStruct range);
    virtual float Conform(float value) const;

private:
    std::string name_;
    char fixedName_[17] = {};
    std::string displayName_;
    std::string group_;
    FFUInt32 type_;
    float defaultValue_;
    float value_;
    RangeStruct range_;
};

class ParamRange : public Param {
public:
    static std::shared_ptr<ParamRange> Create(std::string name, float defaultValue, RangeStruct range);

protected:
    ParamRange(std::string name, float defaultValue, RangeStruct range);
};

class ParamOption : public Param {
public:
    static std::shared_ptr<ParamOption> Create(std::string name, std::vector<std::string> labels, size_t defaultIndex);

    std::string GetDisplayText() const override;
    size_t GetElementCount() const override { return labels_.size(); }
    const std::string* GetElementName(size_t index) const override;

protected:
    ParamOption(std::string name, std::vector<std::string> labels, size_t defaultIndex);
    float Conform(float value) const override;

private:
    std::vector<std::string> labels_;
};

// "0.6", "1", "0.125": up to three decimals, trailing zeros dropped.
std::string FormatParamNumber(float value);

}  // namespace ffglqs
