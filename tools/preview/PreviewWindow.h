// The preview's window: a GLFW window with an OpenGL 4.1 core context (the context the plugin
// runs in, as in a host) and Dear ImGui drawing the controls over it. Opened and closed
// explicitly with the context current; the destructor makes no GL call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GLFWwindow;

namespace qppreview {

// A key that went down (or repeated while held) since the last frame, GLFW key and modifiers.
struct KeyPress {
    int key = 0;
    int mods = 0;
    bool repeat = false;
};

class PreviewWindow {
public:
    // Null with a message when there is no display or no 4.1 core context. vsync: each swap
    // waits for the screen; without it the loop runs as fast as it can (for measuring).
    static std::unique_ptr<PreviewWindow> open(
        const std::string& title, int width, int height, bool vsync, std::string* error);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    bool closeRequested() const;
    void requestClose();

    // Handles input; then a frame of controls is built between beginFrame() and endFrame().
    void pollEvents();
    void beginFrame();
    // Clears the window and draws the controls into the back buffer.
    void endFrame();
    void swap();

    // The key presses since the last call. Kept here rather than read from ImGui's key state,
    // which misses a press and release that both fall between two slow frames.
    std::vector<KeyPress> takeKeyPresses();

    int framebufferWidth() const;
    int framebufferHeight() const;
    // The OpenGL version and renderer, for the window's information line.
    const std::string& glDescription() const { return glDescription_; }

    // ImGui, the GLFW window and GLFW itself, with the context current. Safe to call twice.
    void close();

private:
    PreviewWindow() = default;
    static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);

    GLFWwindow* window_ = nullptr;
    std::vector<KeyPress> keyPresses_;
    bool imguiStarted_ = false;
    std::string glDescription_;
};

}  // namespace qppreview
