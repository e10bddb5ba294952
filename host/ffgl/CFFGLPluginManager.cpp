#include "host/ffgl/CFFGLPluginManager.h"

std::shared_ptr<ffglqs::Param> CFFGLPluginManager::FindParam(std::string_view name) const
{
    for (const auto& param : params_)
        if (param->GetName() == name)
            return param;
    return {};
}
