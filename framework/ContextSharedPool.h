// GL objects that every instance on one GL context can share, counted by reference. An entry
// belongs to the context that was current when it was made; its last reference dropped while
// another context is current, it waits (its names mean nothing there) and is deleted the next
// time the pool is used with its own context current.
//
// Entry is a plain struct with `void* context`, `int references` and `void ReleaseGL()`.
#pragma once

#include "framework/CurrentGLContext.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace fx {

template <typename Entry>
class ContextSharedPool {
public:
    // The one pool of this entry type, never destroyed, so that a release during process
    // shutdown still finds a valid list.
    static ContextSharedPool& Instance()
    {
        static auto* pool = new ContextSharedPool();
        return *pool;
    }

    // Points `slot` (empty, or holding one counted reference) at the current context's entry
    // for which `fits(entry)` holds: the one it holds already, one another instance holds (one
    // more reference), or a new one made by `make(entry)`. On false (`make` failed) the slot is
    // empty and nothing was kept.
    template <typename Fits, typename Make>
    bool AcquireInto(Entry*& slot, Fits fits, Make make)
    {
        void* const context = currentGLContext();
        DeleteOrphansOf(context);
        if (slot && slot->context == context && fits(*slot))
            return true;
        Release(slot);
        slot = Acquire(context, fits, make);
        return slot != nullptr;
    }

    // Empties the slot and drops its reference; the last one deletes the entry (now, or once
    // its context is current).
    void ReleaseSlot(Entry*& slot)
    {
        DeleteOrphansOf(currentGLContext());
        Release(slot);
    }

    size_t Count() const { return entries_.size(); }
    size_t AwaitingDeletion() const { return orphans_.size(); }

private:
    ContextSharedPool() = default;

    template <typename Fits, typename Make>
    Entry* Acquire(void* context, Fits fits, Make make)
    {
        for (Entry* entry : entries_) {
            if (entry->context == context && fits(*entry)) {
                ++entry->references;
                return entry;
            }
        }
        auto* entry = new Entry();
        entry->context = context;
        entry->references = 1;
        if (!make(*entry)) {
            entry->ReleaseGL();
            delete entry;
            return nullptr;
        }
        entries_.push_back(entry);
        return entry;
    }

    void Release(Entry*& slot)
    {
        Entry* entry = slot;
        slot = nullptr;
        if (!entry || --entry->references > 0)
            return;
        if (auto it = std::find(entries_.begin(), entries_.end(), entry); it != entries_.end())
            entries_.erase(it);
        if (entry->context == currentGLContext()) {
            entry->ReleaseGL();
            delete entry;
        } else {
            orphans_.push_back(entry);
        }
    }

    void DeleteOrphansOf(void* context)
    {
        for (auto it = orphans_.begin(); it != orphans_.end();) {
            if ((*it)->context == context) {
                (*it)->ReleaseGL();
                delete *it;
                it = orphans_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::vector<Entry*> entries_;
    std::vector<Entry*> orphans_;
};

}  // namespace fx
