// Runs one call (typically one plugMain call) and reports what it did to the host's GL:
// state it changed, GL errors it raised, and whether an exception escaped it.
#pragma once

#include <GL/glew.h>

#include <functional>
#include <string>
#include <vector>

namespace hostlib {

struct CallReport {
    std::vector<std::string> stateDifferences;  // state before vs after, one line each
    std::vector<GLenum> glErrors;               // raised during the call
    std::vector<GLenum> errorsPendingBefore;    // the caller's own, drained before the call
    bool exceptionEscaped = false;

    // The call left the host as it found it (errors pending before do not count against it).
    bool clean() const { return stateDifferences.empty() && glErrors.empty() && !exceptionEscaped; }
    std::string describe() const;
};

// Drains pending GL errors, captures the state, runs the call, captures again and compares.
// Needs a current context.
CallReport callAndCheck(const std::function<void()>& call);

// Drains and returns the pending GL errors (bounded, in case of a lost context).
std::vector<GLenum> drainGLErrors();

}  // namespace hostlib
