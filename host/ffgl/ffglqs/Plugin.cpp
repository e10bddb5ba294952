#include "host/ffgl/ffglqs/Plugin.h"

#include "host/ffgl/ffglex/GLLoader.h"
#include "host/ffgl/ffglex/Scoped.h"

namespace ffglqs {

Plugin::Plugin() : clock_(fx::wallClockNanos()) {}

Plugin::~Plugin() = default;

void Plugin::SetShaderTexts(std::string_view vertexText, std::string_view fragmentHeader)
{
    vertexText_ = vertexText;
    fragmentHeader_ = fragmentHeader;
}

std::string Plugin::MainFragmentText() const
{
    std::string text(fragmentHeader_);
    if (!text.empty() && text.back() != '\n')
        text.push_back('\n');
    for (size_t i = 0; i < GetNumParams(); ++i)
        text += "uniform float " + GetParam(i)->GetName() + ";\n";
    text += fragmentShaderCode_;
    return text;
}

FFResult Plugin::InitGL(const FFGLViewportStruct& viewport)
{
    if (glInitialised_)
        DeInitGL();
    viewport_ = viewport;
    if (!ffglex::loadGLFunctions())
        return FF_FAIL;
    if (!shader_.Compile(vertexText_, MainFragmentText()) || !quad_.Initialise() || Init() != FF_SUCCESS) {
        DeInitGL();
        return FF_FAIL;
    }
    glInitialised_ = true;
    return FF_SUCCESS;
}

FFResult Plugin::DeInitGL()
{
    shader_.FreeGLResources();
    quad_.Release();
    Clean();
    glInitialised_ = false;
    return FF_SUCCESS;
}

void Plugin::Update()
{
    clock_.update(fx::hostClockSwitch(), fx::wallClockNanos(), GetHostTime());
}

void Plugin::SendStandardUniforms()
{
    shader_.Set("time", clock_.time);
    shader_.Set("deltaTime", clock_.deltaTime);
    shader_.Set("frame", static_cast<int>(clock_.frame));
    shader_.Set("resolution", static_cast<float>(viewport_.width), static_cast<float>(viewport_.height));
    shader_.Set("bpm", GetBpm());
    shader_.Set("phase", GetBarPhase());
    for (size_t i = 0; i < GetNumParams(); ++i) {
        const Param* param = GetParam(i);
        shader_.Set(param->GetName(), param->GetValue());
    }
}

FFResult Plugin::ProcessOpenGL(const ProcessOpenGLStruct& frame)
{
    if (!glInitialised_)
        return FF_FAIL;
    Update();
    ffglex::ScopedShaderBinding shaderBinding(shader_.GetGLID());
    SendStandardUniforms();
    return Render(frame);
}

}  // namespace ffglqs
