#include "framework/FXBase.h"

#include "host/ffgl/ffglex/Scoped.h"

#include <algorithm>
#include <cmath>

FXBase::FXBase() = default;

FXBase::~FXBase() = default;

FFResult FXBase::Init() { return programs_.compileAtInit(motionFieldOn_, genericInertiaOn_); }

void FXBase::Clean() { programs_.releaseAll(); }

FFResult FXBase::Render(const ProcessOpenGLStruct& frame)
{
    if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0])
        return FF_FAIL;
    const FFGLTextureStruct input = *frame.inputTextures[0];
    const float maxU = static_cast<float>(input.Width) / static_cast<float>(std::max(1u, input.HardwareWidth));
    const float maxV = static_cast<float>(input.Height) / static_cast<float>(std::max(1u, input.HardwareHeight));

    ffglex::FFGLShader& shader = MainShader();
    ffglex::ScopedSamplerActivation unit0(0);
    ffglex::ScopedTextureBinding inputBinding(GL_TEXTURE_2D, input.Handle);
    shader.Set("inputTexture", 0);
    shader.Set("maxUV", maxU, maxV);
    BeforeDraw();
    ScreenQuad().Draw();
    AfterDraw();
    return FF_SUCCESS;
}
