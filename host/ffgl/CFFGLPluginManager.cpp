/*
 * Finds parameters by walking the list from the front, so the first one wins if two share a name.
 */
#include "host/ffgl/CFFGLPluginManager.h"

std::shared_ptr<ffglqs::Param> CFFGLPluginManager::FindParam(std::string_view name) const
{
    for (const auto& param : params_)
        if (param->GetName() == name)
            return param;
    return {};
}

float CFFGLPluginManager::ParamValueOr(std::string_view name, float fallback) const
{
    for (const auto& param : params_)
        if (param->GetName() == name)
            return param->GetValue();
    return fallback;
}
