/*
 * Hands out linked GL programs by reference count, so that equal vertex and fragment texts on one
 * GL context share one program. Both acquire paths build a key, look for a matching entry and add
 * a new one on a miss; the background path leaves its link to be collected by finishLinking. Each
 * successful acquire needs one matching release. The mutex guards the list, the counts and the
 * change of a finished program's name, while GL work on a program being built or deleted runs
 * outside it.
 */
#include "framework/SharedProgramCache.h"

#include "framework/CurrentGLContext.h"
#include "host/ffgl/ffglex/ProgramLinker.h"

#include <algorithm>

namespace fx {

SharedProgramCache& SharedProgramCache::instance()
{
    static SharedProgramCache* cache = new SharedProgramCache();
    return *cache;
}

std::string SharedProgramCache::keyOf(std::string_view vertexText, std::string_view fragmentText)
{
    std::string key;
    // Both text lengths plus three separators, so texts of 100 and 400 characters reserve 503 and
    // the appends never reallocate.
    key.reserve(vertexText.size() + fragmentText.size() + 3);
    key.append(vertexText);
    key.push_back('\x01');
    key.push_back('\x01');  // the geometry text is always empty
    key.append(fragmentText);
    key.push_back('\x01');  // no transform-feedback varyings follow
    return key;
}

// Takes the reference under the same lock as the match, so a release on another thread cannot free
// the entry in between. Entries whose compile failed have program 0 and are passed over.
SharedProgram* SharedProgramCache::find(void* context, const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (SharedProgram* entry : entries_) {
        // A program deleted behind our back (context torn down and recreated) is not reused.
        if (entry->context == context && entry->key == key && entry->program != 0 && glIsProgram(entry->program)) {
            ++entry->references;
            return entry;
        }
    }
    return nullptr;
}

SharedProgram* SharedProgramCache::add(SharedProgram* entry)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
    return entry;
}

SharedProgram* SharedProgramCache::acquire(std::string_view vertexText, std::string_view fragmentText)
{
    if (vertexText.empty())
        return nullptr;
    void* const context = currentGLContext();
    std::string key = keyOf(vertexText, fragmentText);
    if (SharedProgram* entry = find(context, key)) {
        // Another user may have started it in the background: this caller needs it now.
        if (finishLinking(entry) == LinkState::Failed) {
            // Gives back the reference find just took; whoever started the failed compile still
            // holds its own.
            release(entry);
            return nullptr;
        }
        return entry;
    }
    const GLuint program = ffglex::compileAndLinkProgram(vertexText, fragmentText);
    if (program == 0)
        return nullptr;
    return add(new SharedProgram{context, std::move(key), program, 1, {}});
}

SharedProgram* SharedProgramCache::acquireInBackground(std::string_view vertexText, std::string_view fragmentText)
{
    if (vertexText.empty())
        return nullptr;
    void* const context = currentGLContext();
    std::string key = keyOf(vertexText, fragmentText);
    if (SharedProgram* entry = find(context, key))
        return entry;
    ffglex::PendingProgram pending = ffglex::startCompileAndLink(vertexText, fragmentText);
    if (pending.program == 0)
        return nullptr;
    // The program's name is stored before linking is done, so find accepts the entry and later
    // callers join this compile instead of starting another.
    return add(new SharedProgram{context, std::move(key), pending.program, 1, pending});
}

LinkState SharedProgramCache::finishLinking(SharedProgram* entry)
{
    // Entries are only ever finished on their own context's thread, one call at a time.
    if (entry->pending.program == 0)
        return entry->program != 0 ? LinkState::Linked : LinkState::Failed;
    if (!ffglex::compileAndLinkDone(entry->pending))
        return LinkState::Linking;
    const GLuint program = ffglex::finishCompileAndLink(entry->pending);
    {
        // find reads the program name under this lock, possibly on another thread.
        std::lock_guard<std::mutex> lock(mutex_);
        entry->program = program;
    }
    return program != 0 ? LinkState::Linked : LinkState::Failed;
}

void SharedProgramCache::release(SharedProgram* entry)
{
    if (!entry)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--entry->references > 0)
            return;
        // Once the entry has left the list no caller can find it, so the GL deletion and the
        // delete below need no lock.
        auto it = std::find(entries_.begin(), entries_.end(), entry);
        if (it != entries_.end())
            entries_.erase(it);
    }
    if (entry->pending.program != 0) {
        ffglex::discardCompileAndLink(entry->pending);  // still compiling: nobody waits for it
    } else if (entry->program != 0 && glIsProgram(entry->program)) {
        glDeleteProgram(entry->program);
    }
    delete entry;
}

size_t SharedProgramCache::entryCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

}  // namespace fx
