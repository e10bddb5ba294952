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
    key.reserve(vertexText.size() + fragmentText.size() + 3);
    key.append(vertexText);
    key.push_back('\x01');
    key.push_back('\x01');  // the geometry text is always empty
    key.append(fragmentText);
    key.push_back('\x01');  // no transform-feedback varyings follow
    return key;
}

SharedProgram* SharedProgramCache::acquire(std::string_view vertexText, std::string_view fragmentText)
{
    if (vertexText.empty())
        return nullptr;
    void* const context = currentGLContext();
    std::string key = keyOf(vertexText, fragmentText);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (SharedProgram* entry : entries_) {
            // A program deleted behind our back (context torn down and recreated) is not reused.
            if (entry->context == context && entry->key == key && glIsProgram(entry->program)) {
                ++entry->references;
                return entry;
            }
        }
    }
    const GLuint program = ffglex::compileAndLinkProgram(vertexText, fragmentText);
    if (program == 0)
        return nullptr;
    auto* entry = new SharedProgram{context, std::move(key), program, 1};
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
    return entry;
}

void SharedProgramCache::release(SharedProgram* entry)
{
    if (!entry)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--entry->references > 0)
            return;
        auto it = std::find(entries_.begin(), entries_.end(), entry);
        if (it != entries_.end())
            entries_.erase(it);
    }
    if (glIsProgram(entry->program))
        glDeleteProgram(entry->program);
    delete entry;
}

size_t SharedProgramCache::entryCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

}  // namespace fx
