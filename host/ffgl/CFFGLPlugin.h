// One plugin instance as the entry point sees it: GL lifecycle, frames and host information.
#pragma once

#include "host/ffgl/CFFGLPluginManager.h"
#include "host/ffgl/FFGLTypes.h"

#include <string>

class CFFGLPlugin : public CFFGLPluginManager {
public:
    CFFGLPlugin() = default;
    ~CFFGLPlugin() override = default;
    CFFGLPlugin(const CFFGLPlugin&) = delete;
    CFFGLPlugin& operator=(const CFFGLPlugin&) = delete;

    virtual FFResult InitGL(const FFGLViewportStruct& viewport) = 0;
    virtual FFResult DeInitGL() = 0;
    virtual FFResult ProcessOpenGL(const ProcessOpenGLStruct& frame) = 0;

    void Resize(const FFGLViewportStruct& viewport) { viewport_ = viewport; }
    // Host time and beat are kept only when finite: a NaN would reach every clock and uniform.
    // False (and the previous values kept) otherwise.
    bool SetTime(double seconds);
    bool SetBeatInfo(float bpm, float barPhase);
    void SetHostInfo(std::string name, std::string version)
    {
        hostName_ = std::move(name);
        hostVersion_ = std::move(version);
    }
    void SetSampleRate(unsigned rate) { sampleRate_ = rate; }

    // The current value of a parameter as text, kept until the next call on this instance.
    const char* GetParameterDisplay(size_t index);

    const FFGLViewportStruct& GetViewport() const { return viewport_; }
    double GetHostTime() const { return hostTime_; }
    float GetBpm() const { return bpm_; }
    float GetBarPhase() const { return barPhase_; }
    // The GL context current when InitGL succeeded; null while GL is not initialised. Its GL
    // objects can only be used or deleted with this context current.
    void* GetGLContext() const { return glContext_; }

protected:
    FFGLViewportStruct viewport_{0, 0, 0, 0};
    void* glContext_ = nullptr;

private:
    double hostTime_ = 0.0;
    float bpm_ = 120.0f;
    float barPhase_ = 0.0f;
    std::string hostName_, hostVersion_;
    unsigned sampleRate_ = 0;
    std::string displayBuffer_;
};
