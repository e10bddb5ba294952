/*
 * Opens the window and its OpenGL 4.1 core context, starts Dear ImGui on them and takes all of it
 * down again. open() builds in order of need: GLFW, window, current context, GL functions, key
 * callback, ImGui; once GLFW is up, a failing step goes through close() and gives null. In a
 * frame, pollEvents() lets onKey() queue presses for takeKeyPresses(), beginFrame() and endFrame()
 * enclose the controls, and swap() shows the result.
 */
#include "PreviewWindow.h"

#include "hostlib/HeadlessGL.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>

namespace qppreview {

namespace {

// glfwGetError() also clears the error it returns, so a second call for the same failure would
// only give the fallback text.
std::string lastGlfwError()
{
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "unknown GLFW error";
}

}  // namespace

std::unique_ptr<PreviewWindow> PreviewWindow::open(
    const std::string& title, int width, int height, bool vsync, std::string* error)
{
    // Nothing has been made yet at this point, so this failure alone returns without close().
    if (!glfwInit()) {
        *error = "no window: " + lastGlfwError() + " (is DISPLAY set?)";
        return nullptr;
    }
    std::unique_ptr<PreviewWindow> window(new PreviewWindow());
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window->window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window->window_) {
        *error = "no OpenGL 4.1 core window: " + lastGlfwError();
        window->close();
        return nullptr;
    }
    // Both the swap interval and the loading of GL functions act on the current context, so this
    // comes first.
    glfwMakeContextCurrent(window->window_);
    glfwSwapInterval(vsync ? 1 : 0);
    if (!hostlib::loadGLFunctions(error)) {
        window->close();
        return nullptr;
    }
    // glGetString() gives null on an error, and a std::string must not be built from null.
    const auto text = [](GLenum name) {
        const GLubyte* value = glGetString(name);
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("?");
    };
    window->glDescription_ = "OpenGL " + text(GL_VERSION) + ", " + text(GL_RENDERER);

    // Installed before ImGui's, which then passes every key on to it.
    glfwSetWindowUserPointer(window->window_, window.get());
    // The user pointer leads the static callback back to this object, whose heap address stays the
    // same when the unique_ptr is handed to the caller.
    glfwSetKeyCallback(window->window_, &PreviewWindow::onKey);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini left in the user's folder
    ImGui::StyleColorsDark();
    if (!ImGui_ImplGlfw_InitForOpenGL(window->window_, true) || !ImGui_ImplOpenGL3_Init("#version 410 core")) {
        *error = "cannot start the controls (Dear ImGui) on this OpenGL context";
        window->imguiStarted_ = true;
        window->close();
        return nullptr;
    }
    window->imguiStarted_ = true;
    return window;
}

PreviewWindow::~PreviewWindow()
{
    // close() nulls window_, so a pointer still set here means that it was skipped.
    if (window_)
        std::fprintf(stderr, "qp-preview: window destroyed without close()\n");
}

bool PreviewWindow::closeRequested() const { return glfwWindowShouldClose(window_) != 0; }

void PreviewWindow::requestClose() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

void PreviewWindow::pollEvents() { glfwPollEvents(); }

void PreviewWindow::beginFrame()
{
    // The two backends go first: they supply the window size, time and input that
    // ImGui::NewFrame() works from.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
}

void PreviewWindow::endFrame()
{
    ImGui::Render();
    // The viewport is in framebuffer pixels, which outnumber window units on a scaled display. The
    // clear wipes whatever was drawn into the bound framebuffer before, so a picture has to reach
    // the window through ImGui's draw data or be drawn after this call.
    glViewport(0, 0, framebufferWidth(), framebufferHeight());
    glClearColor(0.09f, 0.09f, 0.10f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void PreviewWindow::onKey(GLFWwindow* window, int key, int, int action, int mods)
{
    auto* self = static_cast<PreviewWindow*>(glfwGetWindowUserPointer(window));
    if (self && (action == GLFW_PRESS || action == GLFW_REPEAT))
        self->keyPresses_.push_back({key, mods, action == GLFW_REPEAT});
}

std::vector<KeyPress> PreviewWindow::takeKeyPresses()
{
    std::vector<KeyPress> presses;
    // The swap leaves the queue empty, so each press is handed out once.
    presses.swap(keyPresses_);
    return presses;
}

void PreviewWindow::swap() { glfwSwapBuffers(window_); }

int PreviewWindow::framebufferWidth() const
{
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    return width;
}

int PreviewWindow::framebufferHeight() const
{
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    return height;
}

void PreviewWindow::close()
{
    // Taken down in reverse order: the OpenGL backend deletes GL objects, which needs the context
    // that goes with the window. The flag and the null pointer make a second call skip both
    // blocks, and glfwTerminate() does nothing once GLFW is down.
    if (imguiStarted_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        imguiStarted_ = false;
    }
    if (window_) {
        glfwDestroyWindow(window_);
        window_ = nullptr;
    }
    glfwTerminate();
}

}  // namespace qppreview
