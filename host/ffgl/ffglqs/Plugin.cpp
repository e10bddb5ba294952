#include "host/ffgl/ffglqs/Plugin.h"

#include "framework/CurrentGLContext.h"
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
    // Without a current context there is nothing to build on, and every name would be keyed
    // to no context at all.
    void* const context = fx::currentGLContext();
    if (!context || !ffglex::loadGLFunctions())
        return FF_FAIL;
    glContext_ = context;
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
    glContext_ = nullptr;
    return FF_SUCCESS;
}

bool Plugin::InputsUsable(const ProcessOpenGLStruct& frame) const
{
    const unsigned needed = GetMinInputs();
    if (frame.numInputTextures < needed || (needed > 0 && !frame.inputTextures))
        return false;
    for (unsigned i = 0; i < needed; ++i) {
        const FFGLTextureStruct* texture = frame.inputTextures[i];
        // Name 0, or a name that is no texture in this context, would be sampled as black at
        // best: the frame is refused instead.
        if (!texture || texture->Handle == 0 || !glIsTexture(texture->Handle))
            return false;
    }
    return true;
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
    // The instance's objects live in the context it was initialised in; in any other they
    // would name someone else's objects.
    if (!glInitialised_ || fx::currentGLContext() != glContext_ || !InputsUsable(frame))
        return FF_FAIL;
    Update();
    ffglex::ScopedShaderBinding shaderBinding(shader_.GetGLID());
    SendStandardUniforms();
    return Render(frame);
}

}  // namespace ffglqs
