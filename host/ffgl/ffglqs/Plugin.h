// The quick-start plugin layer: parameters by name, the plugin clock, the main program
// (SDK header + one float uniform per parameter + the plugin's fragment code) and the
// screen quad, with hooks for the concrete plugin at InitGL, each frame and DeInitGL.
#pragma once

#include "framework/FrameClock.h"
#include "host/ffgl/CFFGLPlugin.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "host/ffgl/ffglex/FFGLShader.h"

#include <string>
#include <string_view>
#include <vector>

namespace ffglqs {

// A parameter the main program's text declares as a constant instead of a uniform.
struct ParamConstant {
    std::string name;
    float value = 0.0f;
};

class Plugin : public CFFGLPlugin {
public:
    Plugin();
    ~Plugin() override;

    FFResult InitGL(const FFGLViewportStruct& viewport) final;
    FFResult DeInitGL() final;
    FFResult ProcessOpenGL(const ProcessOpenGLStruct& frame) final;

    bool IsGLInitialised() const { return glInitialised_; }
    const fx::PluginClock& GetClock() const { return clock_; }
    // The full fragment text of the main program as InitGL compiles it; with constants, the
    // text of a specialised program in which those parameters are fixed.
    std::string MainFragmentText(const std::vector<ParamConstant>& constants = {}) const;
    std::string_view MainVertexText() const { return vertexText_; }

protected:
    void AddParam(std::shared_ptr<Param> param) { AppendParam(std::move(param)); }
    void SetFragmentShader(std::string code) { fragmentShaderCode_ = std::move(code); }
    void SetShaderTexts(std::string_view vertexText, std::string_view fragmentHeader);

    // Hooks. Init runs after the main program and the quad exist; a failure makes InitGL
    // undo everything (Clean included) and answer FF_FAIL.
    virtual FFResult Init() { return FF_SUCCESS; }
    virtual void Update();
    virtual FFResult Render(const ProcessOpenGLStruct& frame) = 0;
    virtual void Clean() {}

    ffglex::FFGLShader& MainShader() { return shader_; }
    // The clock, viewport and parameter uniforms, as every frame sends them to the main
    // program; for a specialised main program, which must be bound.
    void SendStandardUniforms(ffglex::FFGLShader& program);
    const ffglex::FFGLScreenQuad& ScreenQuad() const { return quad_; }

private:
    // Enough input records, each naming a live texture of the current context.
    bool InputsUsable(const ProcessOpenGLStruct& frame) const;

    std::string_view vertexText_;
    std::string_view fragmentHeader_;
    std::string fragmentShaderCode_;
    ffglex::FFGLShader shader_;
    ffglex::FFGLScreenQuad quad_;
    fx::PluginClock clock_;
    bool glInitialised_ = false;
};

}  // namespace ffglqs
