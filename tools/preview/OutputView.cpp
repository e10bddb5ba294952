#include "OutputView.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

namespace qppreview {

namespace {

// ImGui's OpenGL back end blends straight alpha; the plugin's picture is premultiplied. These
// run inside the back end's draw loop, which restores its own state after the image.
void premultipliedBlending(const ImDrawList*, const ImDrawCmd*)
{
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

ViewRect fitPicture(uint32_t pictureWidth, uint32_t pictureHeight, const ViewRect& area)
{
    if (pictureWidth == 0 || pictureHeight == 0 || area.width <= 0.0f || area.height <= 0.0f)
        return {area.x, area.y, 0.0f, 0.0f};
    const float scale = std::min(area.width / static_cast<float>(pictureWidth),
        area.height / static_cast<float>(pictureHeight));
    ViewRect fitted;
    fitted.width = static_cast<float>(pictureWidth) * scale;
    fitted.height = static_cast<float>(pictureHeight) * scale;
    fitted.x = area.x + 0.5f * (area.width - fitted.width);
    fitted.y = area.y + 0.5f * (area.height - fitted.height);
    return fitted;
}

void drawPremultipliedTexture(
    ImDrawList* drawList, GLuint texture, uint32_t width, uint32_t height, const ViewRect& area)
{
    const ViewRect fitted = fitPicture(width, height, area);
    if (fitted.width <= 0.0f || texture == 0)
        return;
    const ImVec2 topLeft(fitted.x, fitted.y);
    const ImVec2 bottomRight(fitted.x + fitted.width, fitted.y + fitted.height);
    drawList->AddRectFilled(topLeft, bottomRight, IM_COL32(64, 64, 64, 255));
    drawList->AddCallback(premultipliedBlending, nullptr);
    // The texture's first row is the picture's bottom: v runs from 1 at the top to 0.
    drawList->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), topLeft, bottomRight,
        ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
    drawList->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace qppreview
