/*
 * Holds one counted reference to a cache entry and a copy of its program name. The two fields give
 * the state: no entry means nothing held, an entry with program_ at 0 means compiling, both set
 * means ready. Compile reaches ready in one step, BeginCompile through repeated PollCompile calls.
 * The setters find their uniform through a per-program location table.
 */
#include "host/ffgl/ffglex/FFGLShader.h"

#include "framework/SharedProgramCache.h"
#include "host/ffgl/ffglex/OwnerCheck.h"

namespace ffglex {

// The reference is only reported here, not dropped, so FreeGLResources has to come first.
FFGLShader::~FFGLShader() { noteOwnerDestroyed(shared_ != nullptr); }

bool FFGLShader::Compile(std::string_view vertexText, std::string_view fragmentText)
{
    FreeGLResources();
    shared_ = fx::SharedProgramCache::instance().acquire(vertexText, fragmentText);
    if (!shared_)
        return false;
    program_ = shared_->program;
    return true;
}

bool FFGLShader::BeginCompile(std::string_view vertexText, std::string_view fragmentText)
{
    FreeGLResources();
    shared_ = fx::SharedProgramCache::instance().acquireInBackground(vertexText, fragmentText);
    return shared_ != nullptr;
}

FFGLShader::Progress FFGLShader::PollCompile()
{
    if (program_ != 0)
        return Progress::Ready;
    if (!shared_)
        return Progress::Failed;
    switch (fx::SharedProgramCache::instance().finishLinking(shared_)) {
    case fx::LinkState::Linking:
        return Progress::Compiling;
    case fx::LinkState::Linked:
        program_ = shared_->program;
        return Progress::Ready;
    case fx::LinkState::Failed:
        break;
    }
    // A failed entry still counts this reference. Dropping it also ends IsCompiling, and later
    // polls answer Failed from the null check above.
    FreeGLResources();
    return Progress::Failed;
}

void FFGLShader::FreeGLResources()
{
    if (shared_)
        fx::SharedProgramCache::instance().release(shared_);
    shared_ = nullptr;
    program_ = 0;
    // Locations belong to one linked program and would be wrong for the next.
    locations_.clear();
}

GLint FFGLShader::FindUniform(std::string_view name)
{
    if (program_ == 0)
        return -1;
    if (auto it = locations_.find(name); it != locations_.end())
        return it->second;
    // Only a miss builds a string, which GL needs null-terminated.
    std::string key(name);
    const GLint location = glGetUniformLocation(program_, key.c_str());
    // A -1 is stored too, so an absent uniform is asked for only once per program.
    locations_.emplace(std::move(key), location);
    return location;
}

void FFGLShader::Set(std::string_view name, float value)
{
    if (const GLint location = FindUniform(name); location >= 0)
        glUniform1f(location, value);
}

void FFGLShader::Set(std::string_view name, float x, float y)
{
    if (const GLint location = FindUniform(name); location >= 0)
        glUniform2f(location, x, y);
}

void FFGLShader::Set(std::string_view name, float x, float y, float z)
{
    if (const GLint location = FindUniform(name); location >= 0)
        glUniform3f(location, x, y, z);
}

void FFGLShader::Set(std::string_view name, float x, float y, float z, float w)
{
    if (const GLint location = FindUniform(name); location >= 0)
        glUniform4f(location, x, y, z, w);
}

void FFGLShader::Set(std::string_view name, int value)
{
    if (const GLint location = FindUniform(name); location >= 0)
        glUniform1i(location, value);
}

}  // namespace ffglex
