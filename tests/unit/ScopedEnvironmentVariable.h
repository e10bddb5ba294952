// Sets an environment variable for the life of a test and restores what was there before.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testenv {

inline std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

inline void write(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    // _putenv_s with an empty value removes the variable on Windows; that is the best it offers.
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
#endif
}

class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::optional<std::string>& value)
        : name_(name), previous_(read(name)) {
        write(name_, value);
    }
    ~ScopedEnvironmentVariable() { write(name_, previous_); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

} // namespace testenv
