// One linked GL program, obtained through the process-wide program cache, with uniform
// setters by name. Setters act on the currently bound program, as GL 4.1 uniforms do.
#pragma once

#include <GL/glew.h>

#include <map>
#include <string>
#include <string_view>

namespace fx {
struct SharedProgram;
}

namespace ffglex {

class FFGLShader {
public:
    FFGLShader() = default;
    ~FFGLShader();
    FFGLShader(const FFGLShader&) = delete;
    FFGLShader& operator=(const FFGLShader&) = delete;

    // Releases whatever program was held first. False when the texts do not compile or link.
    bool Compile(std::string_view vertexText, std::string_view fragmentText);
    // Starts compiling without waiting for the driver; PollCompile says when it can be used.
    // False when not even the GL objects could be made.
    bool BeginCompile(std::string_view vertexText, std::string_view fragmentText);
    enum class Progress { Compiling, Ready, Failed };
    // Never waits where the driver compiles in parallel. A failed program is released.
    Progress PollCompile();
    void FreeGLResources();

    GLuint GetGLID() const { return program_; }
    bool IsReady() const { return program_ != 0; }
    bool IsCompiling() const { return shared_ != nullptr && program_ == 0; }

    // -1 when the program has no active uniform of that name.
    GLint FindUniform(std::string_view name);
    void Set(std::string_view name, float value);
    void Set(std::string_view name, float x, float y);
    void Set(std::string_view name, float x, float y, float z);
    void Set(std::string_view name, float x, float y, float z, float w);
    void Set(std::string_view name, int value);

private:
    fx::SharedProgram* shared_ = nullptr;
    GLuint program_ = 0;
    std::map<std::string, GLint, std::less<>> locations_;
};

}  // namespace ffglex
