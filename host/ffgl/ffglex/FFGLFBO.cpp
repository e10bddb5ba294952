/*
 * Builds and tears down an off-screen colour target. Create first drops what the object held,
 * rejects sizes the driver cannot take, then makes the texture, attaches it to a new framebuffer
 * and asks GL whether the pair is complete. The size and format members are written only after
 * that check, so they stay zero unless both names are usable. Release needs a current context and
 * must run before destruction, because the destructor only reports names still held.
 */
#include "host/ffgl/ffglex/FFGLFBO.h"

#include "framework/FaultInjection.h"
#include "host/ffgl/ffglex/OwnerCheck.h"
#include "host/ffgl/ffglex/Scoped.h"

#if defined(QP_FAULT_INJECTION)
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#endif

namespace ffglex {
namespace {

#if defined(QP_FAULT_INJECTION)
// "fbo-create-nth:N:WxH" in QP_FAULTS: the N-th target of that size made since QP_FAULTS last
// changed fails (N counts from 1; several entries may name one size). Lets a test break one
// member of a pair or of a set and watch the next frame recover.
bool nthCreationFails(int width, int height)
{
    static std::string seenFaults;
    static std::map<std::string, int> attemptsBySize;
    const char* faults = std::getenv("QP_FAULTS");
    const std::string now = faults ? faults : "";
    // A new value of the variable restarts the count for every size, so a test can change the
    // faults within one process.
    if (now != seenFaults) {
        seenFaults = now;
        attemptsBySize.clear();
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string prefix = "fbo-create-nth:";
    bool counted = false;
    int attempt = 0;
    bool fails = false;
    std::string_view rest(now);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (entry.substr(0, prefix.size()) != prefix)
            continue;
        entry.remove_prefix(prefix.size());
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos || entry.substr(colon + 1) != size)
            continue;
        // One call counts as one attempt however many entries name its size. With
        // "fbo-create-nth:2:64x64", the first 64x64 call compares "1" with "2" and passes, the
        // second matches and fails, the third passes again. The match is textual, so "02" matches
        // no attempt.
        if (!counted) {
            attempt = ++attemptsBySize[size];
            counted = true;
        }
        if (std::string(entry.substr(0, colon)) == std::to_string(attempt))
            fails = true;
    }
    return fails;
}
#else
constexpr bool nthCreationFails(int, int) { return false; }
#endif

}  // namespace

FFGLFBO::~FFGLFBO() { noteOwnerDestroyed(framebuffer_ != 0 || texture_ != 0); }

bool FFGLFBO::Create(int width, int height, GLenum internalFormat)
{
    Release();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Asking GL for an impossible size would raise an error into the host's context.
    if (width < 1 || height < 1 || width > maxSize || height > maxSize)
        return false;
    if (fx::faultInjected("fbo-create", width, height) || nthCreationFails(width, height))
        return false;

    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    const bool bytes = internalFormat == GL_RGBA8;
    const bool integers = internalFormat == GL_RGBA32UI;
    // The format and type must suit the internal format even without pixel data: GL rejects an
    // integer texture described as plain GL_RGBA. The contents stay undefined until something is
    // drawn or cleared.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0,
                 integers ? GL_RGBA_INTEGER : GL_RGBA, bytes ? GL_UNSIGNED_BYTE : integers ? GL_UNSIGNED_INT : GL_FLOAT,
                 nullptr);
    // An integer texture with linear filtering is incomplete: every fetch from it would read zero.
    const GLint filter = integers ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    // Reading the error here also consumes it. A failure such as running out of memory is
    // remembered until the shared cleanup below.
    const bool storageFailed = glGetError() != GL_NO_ERROR;

    glGenFramebuffers(1, &framebuffer_);
    bool complete = false;
    {
        // The inner scope puts the caller's framebuffers back before Release can delete the new
        // one.
        ScopedFBOBinding binding(framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (storageFailed || !complete || framebuffer_ == 0) {
        Release();
        return false;
    }
    width_ = width;
    height_ = height;
    internalFormat_ = internalFormat;
    return true;
}

void FFGLFBO::Release()
{
    if (framebuffer_ != 0)
        glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0)
        glDeleteTextures(1, &texture_);
    // Zeroed names make a second Release harmless and tell the destructor that nothing leaked.
    framebuffer_ = 0;
    texture_ = 0;
    width_ = 0;
    height_ = 0;
    internalFormat_ = 0;
}

}  // namespace ffglex
