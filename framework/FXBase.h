// The effect framework: one object per effect slot. A concrete effect adds its own
// parameters and calls Configure with its fragment shader; FXBase turns that shader into
// the main program, adds the standard parameters and owns every GPU resource of the
// multi-pass pipeline, created at InitGL or on first use and released at DeInitGL.
#pragma once

#include "framework/FrameClock.h"
#include "framework/PassPrograms.h"
#include "framework/StandardParams.h"
#include "host/ffgl/ffglqs/Effect.h"

#include <string>

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

protected:
    // Called once, at the end of the concrete effect's constructor, after its own parameters.
    void Configure(const std::string& effectSource, bool studio3D, int defaultDebrisPreset, int maskDefaults);

    // Hooks for concrete effects; empty here.
    virtual void BeforeDraw() {}
    virtual void AfterDraw() {}
    virtual void AfterFields() {}

    // SDK hooks.
    FFResult Init() override;
    FFResult Render(const ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // Configuration, written once by Configure.
    int defaultDebrisPreset_ = 0;
    bool motionFieldOn_ = false;
    bool motionRevealOn_ = false;  // the framework's motion parameters are present
    bool genericInertiaOn_ = false;

    fx::PassPrograms programs_;
    fx::FieldDeltaTime fieldDeltaTime_;
    fx::BarClock barClock_;
};
