#include "host/ffgl/CFFGLPlugin.h"

const char* CFFGLPlugin::GetParameterDisplay(size_t index)
{
    const ffglqs::Param* param = GetParam(index);
    if (!param)
        return nullptr;
    displayBuffer_ = param->GetDisplayText();
    return displayBuffer_.c_str();
}
