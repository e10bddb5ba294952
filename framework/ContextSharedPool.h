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
    // The entry of the current context for which `fits(entry)` holds, with one more reference;
    // otherwise a new one, made by `make(entry)` (false: nothing is kept and nullptr returned).
    template <typename Fits, typename Make>
    Entry* Acquire(Fits fits, Make make)
    {
        void* const context = currentGLContext();
        DeleteOrphansOf(context);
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

    // Drops one reference; the last one deletes the entry (now, or once its context is current).
    void Release(Entry* entry)
    {
        DeleteOrphansOf(currentGLContext());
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

    // Deletes the waiting entries of the current context.
    void DeleteOrphansOfCurrentContext() { DeleteOrphansOf(currentGLContext()); }

    size_t Count() const { return entries_.size(); }
    size_t AwaitingDeletion() const { return orphans_.size(); }

private:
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
