/*
 * Connects the performance log to the real system: one adapter forwards to the platform functions
 * and the plugin record, the other to GL timestamp queries. The two accessors build these objects
 * on first use and return the same ones afterwards, so their callers share one switch and its
 * cached answer. The GL adapter keeps no state and acts on whichever context is current, so query
 * names must be used with the context that generated them.
 */
#include "diagnostics/ProcessPerfLog.h"

#include "diagnostics/PlatformFiles.h"
#include "host/ffgl/CFFGLPluginInfo.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace fx {

namespace {

class SystemServices final : public PerfLogSystem {
public:
    double MonotonicSeconds() override
    {
#if defined(QP_FAULT_INJECTION)
        // Test builds only: "QP_PERF_CLOCK" (seconds) stands in for the clock, so that a test
        // can cover a 5-second window without waiting for it.
        if (const char* forced = std::getenv("QP_PERF_CLOCK"); forced && *forced)
            return std::strtod(forced, nullptr);
#endif
        return static_cast<double>(monotonicNanoseconds()) / 1e9;
    }
    std::optional<std::string> Environment(const char* name) override { return environmentValue(name); }
    std::string DocumentsFolder() override { return userDocumentsFolder(); }
    bool PathExists(const std::string& path) override { return pathExists(path); }
    bool AppendToFile(const std::string& path, const std::string& text) override { return appendToFile(path, text); }
    std::string LocalTimeText() override { return localTimeText(); }
    std::string PluginName() override
    {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
        if (!info)
            return {};
        // A fixed field of 16 characters, zero-terminated only when shorter.
        const auto& name = info->GetPluginInfo()->PluginName;
        // A name that fills the whole field has no zero; the search then stops at the field's end
        // and all 16 characters are taken.
        return std::string(std::begin(name), std::find(std::begin(name), std::end(name), '\0'));
    }
};

class GLTimestamps final : public TimestampQueries {
public:
    void Generate(uint32_t* names, int count) override { glGenQueries(count, names); }
    void Delete(const uint32_t* names, int count) override { glDeleteQueries(count, names); }
    void Record(uint32_t name) override { glQueryCounter(name, GL_TIMESTAMP); }
    bool ResultAvailable(uint32_t name) override
    {
        // Starts as false, so if GL leaves it unwritten the result counts as not ready.
        GLint available = GL_FALSE;
        glGetQueryObjectiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
        return available != GL_FALSE;
    }
    // Reading GL_QUERY_RESULT waits until the result exists, so ask ResultAvailable first to avoid
    // stalling the render thread.
    uint64_t ResultNanoseconds(uint32_t name) override
    {
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(name, GL_QUERY_RESULT, &nanoseconds);
        return nanoseconds;
    }
};

}  // namespace

PerfLogSwitch& processPerfLogSwitch()
{
    // Never destroyed: an instance released during process shutdown may still reach it.
    static SystemServices* services = new SystemServices();
    // The switch keeps a reference to the services, so they must exist first and live as long.
    static PerfLogSwitch* instance = new PerfLogSwitch(*services);
    return *instance;
}

TimestampQueries& glTimestampQueries()
{
    static GLTimestamps* instance = new GLTimestamps();
    return *instance;
}

}  // namespace fx
