#include "pipeline/SharedTargetPool.h"

#include "framework/CurrentGLContext.h"

#include <algorithm>
#include <vector>

namespace fx {
namespace {

struct Pool {
    std::vector<SharedTarget*> entries;
    // Dropped while another context was current: their names mean nothing there, so they are
    // deleted the next time the pool is used with their own context current.
    std::vector<SharedTarget*> orphans;
};

// Never destroyed, so that a release during process shutdown still finds a valid list.
Pool& pool()
{
    static Pool* instance = new Pool();
    return *instance;
}

bool matches(const SharedTarget& entry, void* context, int width, int height)
{
    return entry.context == context && entry.width == width && entry.height == height &&
           entry.format == GL_RGBA8 && entry.target.GetGLID() != 0;
}

void destroy(SharedTarget* entry)
{
    entry->target.Release();
    delete entry;
}

void deleteOrphansOf(void* context)
{
    auto& orphans = pool().orphans;
    for (auto it = orphans.begin(); it != orphans.end();) {
        if ((*it)->context == context) {
            destroy(*it);
            it = orphans.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

bool acquireSharedTarget(SharedTargetSlot& slot, int width, int height)
{
    void* const context = currentGLContext();
    deleteOrphansOf(context);
    if (slot && matches(*slot, context, width, height))
        return true;
    releaseSharedTarget(slot);

    auto& entries = pool().entries;
    for (SharedTarget* entry : entries) {
        if (matches(*entry, context, width, height)) {
            ++entry->references;
            slot = entry;
            return true;
        }
    }
    auto* entry = new SharedTarget();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    entry->references = 1;
    if (!entry->target.Create(width, height, GL_RGBA8)) {
        destroy(entry);
        return false;
    }
    entries.push_back(entry);
    slot = entry;
    return true;
}

void releaseSharedTarget(SharedTargetSlot& slot)
{
    SharedTarget* entry = slot;
    slot = nullptr;
    deleteOrphansOf(currentGLContext());
    if (!entry || --entry->references > 0)
        return;
    auto& entries = pool().entries;
    if (auto it = std::find(entries.begin(), entries.end(), entry); it != entries.end())
        entries.erase(it);
    if (entry->context == currentGLContext())
        destroy(entry);
    else
        pool().orphans.push_back(entry);
}

size_t sharedTargetCount() { return pool().entries.size(); }

size_t sharedTargetsAwaitingDeletion() { return pool().orphans.size(); }

}  // namespace fx
