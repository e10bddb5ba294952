// Linked GL programs shared by every program object on one GL context with identical texts.
// Process-wide; the entry list is guarded by a mutex, compiling and linking happen outside it.
#pragma once

#include "host/ffgl/ffglex/ProgramLinker.h"

#include <GL/glew.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fx {

struct SharedProgram {
    void* context = nullptr;
    std::string key;
    GLuint program = 0;  // 0 once a background compile has failed
    int references = 0;
    ffglex::PendingProgram pending;  // a background compile not yet finished
};

enum class LinkState { Linking, Linked, Failed };

class SharedProgramCache {
public:
    // Created on first use and never destroyed, so a release during process shutdown is safe.
    static SharedProgramCache& instance();

    // A counted reference to a linked program for (current context, texts), or nullptr when
    // the texts do not compile or link. An empty vertex text fails at once.
    SharedProgram* acquire(std::string_view vertexText, std::string_view fragmentText);
    // The same, but a miss only starts the compile: finishLinking tells when the program can
    // be used. nullptr when not even the GL objects could be made.
    SharedProgram* acquireInBackground(std::string_view vertexText, std::string_view fragmentText);
    // Never waits where the driver compiles in parallel. A failed entry keeps its references
    // (release drops them) but is never handed out again.
    LinkState finishLinking(SharedProgram* entry);
    // Drops one reference; the last one removes the entry and deletes its program.
    void release(SharedProgram* entry);

    // The key text of one program: vertex, 0x01, (empty) geometry, 0x01, fragment, 0x01.
    static std::string keyOf(std::string_view vertexText, std::string_view fragmentText);

    size_t entryCount() const;

private:
    SharedProgramCache() = default;
    SharedProgram* find(void* context, const std::string& key);
    SharedProgram* add(SharedProgram* entry);
    mutable std::mutex mutex_;
    std::vector<SharedProgram*> entries_;
};

}  // namespace fx
