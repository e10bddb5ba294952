// The parameter list and input counts every plugin instance publishes to the host.
#pragma once

#include "host/ffgl/ffglqs/Params.h"

#include <memory>
#include <string_view>
#include <vector>

class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    size_t GetNumParams() const { return params_.size(); }
    // nullptr for an index the plugin does not have.
    ffglqs::Param* GetParam(size_t index) const { return index < params_.size() ? params_[index].get() : nullptr; }
    // Exact-name lookup; an empty handle when there is no such parameter.
    std::shared_ptr<ffglqs::Param> FindParam(std::string_view name) const;
    // The current value of the parameter of that name (an option's selected index), or the
    // caller's fallback when there is no such parameter.
    float ParamValueOr(std::string_view name, float fallback) const;

    unsigned GetMinInputs() const { return minInputs_; }
    unsigned GetMaxInputs() const { return maxInputs_; }

protected:
    void AppendParam(std::shared_ptr<ffglqs::Param> param) { params_.push_back(std::move(param)); }
    void SetMinInputs(unsigned count) { minInputs_ = count; }
    void SetMaxInputs(unsigned count) { maxInputs_ = count; }

private:
    std::vector<std::shared_ptr<ffglqs::Param>> params_;
    unsigned minInputs_ = 0;
    unsigned maxInputs_ = 0;
};
