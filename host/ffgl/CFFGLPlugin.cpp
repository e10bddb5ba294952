/*
 * Keeps what the host tells one instance, and holds display text in the instance so that the
 * returned pointer outlives the call.
 */
#include "host/ffgl/CFFGLPlugin.h"

#include <cmath>

const char* CFFGLPlugin::GetParameterDisplay(size_t index)
{
    const ffglqs::Param* param = GetParam(index);
    if (!param)
        return nullptr;
    displayBuffer_ = param->GetDisplayText();
    return displayBuffer_.c_str();
}

bool CFFGLPlugin::SetTime(double seconds)
{
    if (!std::isfinite(seconds))
        return false;
    hostTime_ = seconds;
    return true;
}

bool CFFGLPlugin::SetBeatInfo(float bpm, float barPhase)
{
    // Both values are checked before either is stored, so tempo and phase always change together.
    if (!std::isfinite(bpm) || !std::isfinite(barPhase))
        return false;
    bpm_ = bpm;
    barPhase_ = barPhase;
    return true;
}
