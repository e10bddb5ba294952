// An instance's first frames: its own passes and main programs are drawn once each, one a
// frame, while the host gets its input back; then the effect starts as if they had not been.
#include "framework/FXBase.h"
#include "host/ffgl/ffglex/Scoped.h"
#include "pipeline/PassDraw.h"

void FXBase::DrawHostInput(const fx::FrameContext& frame)
{
    glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
    ffglex::ScopedShaderBinding shader(programs_.blit.GetGLID());
    fx::ScopedTextureUnits units;
    // "Mix" 0 in the blit: the input alone, the picture it blends with (the input again) weighed 0.
    units.Bind(0, frame.input.Handle);
    programs_.blit.Set("src", 0);
    programs_.blit.Set("mixAmount", 0.0f);
    units.Bind(1, frame.input.Handle);
    programs_.blit.Set("hostInput", 1);
    programs_.blit.Set("maxUV", frame.maxU, frame.maxV);
    ScreenQuad().Draw();
}

void FXBase::EndOwnFirstDraws()
{
    mainVariants_.NoteGeneralDrawn();
    fields_.Release();
    stab_.Release();
}
