// Draws a texture that holds premultiplied RGBA (the plugin's output) into a rectangle of the
// window through ImGui's own draw list: the GPU samples the texture directly, nothing is read
// back. It is scaled to fit with its aspect kept, over a neutral grey so that alpha shows.
#pragma once

#include <GL/glew.h>

#include <cstdint>

struct ImDrawList;

namespace qppreview {

struct ViewRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// The largest rectangle of the picture's aspect that fits the area, centred in it.
ViewRect fitPicture(uint32_t pictureWidth, uint32_t pictureHeight, const ViewRect& area);

// texture: GL orientation (bottom row first), premultiplied alpha.
void drawPremultipliedTexture(
    ImDrawList* drawList, GLuint texture, uint32_t width, uint32_t height, const ViewRect& area);

}  // namespace qppreview
