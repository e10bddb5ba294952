#include "host/ffgl/ffglqs/Plugin.h"

#include "framework/CurrentGLContext.h"
#include "host/ffgl/ffglex/GLLoader.h"
#include "host/ffgl/ffglex/Scoped.h"

#include <algorithm>
#include <charconv>

namespace ffglqs {

Plugin::Plugin() : clock_(fx::wallClockNanos()) {}

Plugin::~Plugin() = default;

void Plugin::SetShaderTexts(std::string_view vertexText, std::string_view fragmentHeader)
{
    vertexText_ = vertexText;
    fragmentHeader_ = fragmentHeader;
}

namespace {

// A GLSL float literal that reads back as exactly this value.
std::string floatLiteral(float value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string literal(digits, end);
    if (literal.find_first_of(".en") == std::string::npos)
        literal += ".0";
    return literal;
}

}  // namespace

std::string Plugin::MainFragmentText(const std::vector<ParamConstant>& constants) const
{
    std::string text(fragmentHeader_);
    if (!text.empty() && text.back() != '\n')
        text.push_back('\n');
    for (size_t i = 0; i < GetNumParams(); ++i) {
        const std::string& name = GetParam(i)->GetName();
        const auto constant = std::find_if(constants.begin(), constants.end(),
                                           [&](const ParamConstant& c) { return c.name == name; });
        if (constant == constants.end())
            text += "uniform float " + name + ";\n";
        else
            text += "const float " + name + " = " + floatLiteral(constant->value) + ";\n";
    }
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

void Plugin::SendStandardUniforms(ffglex::FFGLShader& program)
{
    program.Set("time", clock_.time);
    program.Set("deltaTime", clock_.deltaTime);
    program.Set("frame", static_cast<int>(clock_.frame));
    program.Set("resolution", static_cast<float>(viewport_.width), static_cast<float>(viewport_.height));
    program.Set("bpm", GetBpm());
    program.Set("phase", GetBarPhase());
    for (size_t i = 0; i < GetNumParams(); ++i) {
        const Param* param = GetParam(i);
        program.Set(param->GetName(), param->GetValue());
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
    SendStandardUniforms(shader_);
    return Render(frame);
}

}  // namespace ffglqs
