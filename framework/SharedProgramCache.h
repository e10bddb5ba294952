// Linked GL programs shared by every program object on one GL context with identical texts.
// Process-wide; the entry list is guarded by a mutex, compiling and linking happen outside it.
#pragma once

#include <GL/glew.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fx {

struct SharedProgram {
    void* context = nullptr;
    std::string key;
    GLuint program = 0;
    int references = 0;
};

class SharedProgramCache {
public:
    // Created on first use and never destroyed, so a release during process shutdown is safe.
    static SharedProgramCache& instance();

    // A counted reference to a linked program for (current context, texts), or nullptr when
    // the texts do not compile or link. An empty vertex text fails at once.
    SharedProgram* acquire(std::string_view vertexText, std::string_view fragmentText);
    // Drops one reference; the last one removes the entry and deletes its program.
    void release(SharedProgram* entry);

    // The key text of one program: vertex, 0x01, (empty) geometry, 0x01, fragment, 0x01.
    static std::string keyOf(std::string_view vertexText, std::string_view fragmentText);

    size_t entryCount() const;

private:
    SharedProgramCache() = default;
    mutable std::mutex mutex_;
    std::vector<SharedProgram*> entries_;
};

}  // namespace fx
