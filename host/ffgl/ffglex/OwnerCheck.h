// GL owners never touch GL in their destructors (the host decides when a context exists).
// Instead they report here when they die still holding a name, so tests can see leaks.
#pragma once

#include <atomic>

namespace ffglex {

inline std::atomic<int>& ownersDestroyedWithGLObjects()
{
    static std::atomic<int> count{0};
    return count;
}

inline void noteOwnerDestroyed(bool stillHoldsGLObject)
{
    if (stillHoldsGLObject)
        ++ownersDestroyedWithGLObjects();
}

}  // namespace ffglex
