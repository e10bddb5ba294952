/*
 * Runs a callable between two GL state snapshots and turns the outcome into a report that can be
 * printed. Errors are drained once before the first snapshot and again after the call, so older
 * errors are listed apart from later ones.
 */
#include "GLCallCheck.h"

#include "GLStateCheck.h"

namespace hostlib {

std::vector<GLenum> drainGLErrors() {
    std::vector<GLenum> errors;
    // A lost context can answer an error forever; a real backlog is a handful of flags.
    for (int i = 0; i < 32; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        errors.push_back(error);
    }
    return errors;
}

CallReport callAndCheck(const std::function<void()>& call) {
    CallReport report;
    report.errorsPendingBefore = drainGLErrors();
    const GLStateSnapshot before = captureGLState();
    try {
        if (call) call();
    } catch (...) {
        report.exceptionEscaped = true;
    }
    // Drained before the second capture, so errors from that capture's own queries are not charged
    // to the call.
    report.glErrors = drainGLErrors();
    report.stateDifferences = describeDifferences(before, captureGLState());
    return report;
}

std::string CallReport::describe() const {
    std::string text;
    auto addLine = [&text](const std::string& line) { text += (text.empty() ? "" : "\n") + line; };
    if (exceptionEscaped) addLine("an exception escaped the call");
    for (GLenum error : glErrors) addLine("GL error raised: " + glEnumName(error));
    for (const std::string& difference : stateDifferences) addLine("state changed: " + difference);
    for (GLenum error : errorsPendingBefore) addLine("(GL error already pending before the call: " + glEnumName(error) + ")");
    // Errors pending beforehand add text too, so a report whose clean() is true can still print
    // something other than "clean".
    return text.empty() ? "clean" : text;
}

}  // namespace hostlib
