// The module's debug trace sink. By default a trace call discards its message without formatting it;
// a test can install a capturing sink and the command-line tool a sink to standard error.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>
#include <mutex>

namespace vexo {

class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void write(const char* format, std::va_list args) = 0;
};

// The installed sink, or none. Installing returns the previous one; the caller keeps ownership, and once
// this returns no message is being written to the previous sink, so it may be destroyed.
TraceSink* installTraceSink(TraceSink* sink);

// The compiler checks each call's arguments against its format, as it does printf's (mingw-w64's
// C++ runtime formats the C99 way, which its plain "printf" check would not accept).
#if defined(__MINGW32__)
#define VEXO_PRINTF_LIKE(string, first) __attribute__((format(gnu_printf, string, first)))
#else
#define VEXO_PRINTF_LIKE(string, first) __attribute__((format(printf, string, first)))
#endif

// printf-style; nothing is formatted unless a sink is installed.
VEXO_PRINTF_LIKE(1, 2) void trace(const char* format, ...);

// Formats and keeps every message: for tests.
class CapturingTraceSink final : public TraceSink {
public:
    void write(const char* format, std::va_list args) override;
    std::vector<std::string> messages() const;
    bool contains(const std::string& text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Formats each message to the standard error: the command-line tool's --trace.
class StderrTraceSink final : public TraceSink {
public:
    void write(const char* format, std::va_list args) override;
};

// Installs a sink for the lifetime of the object and puts the previous one back.
class ScopedTraceSink {
public:
    explicit ScopedTraceSink(TraceSink* sink) : previous_(installTraceSink(sink)) {}
    ~ScopedTraceSink() { installTraceSink(previous_); }
    ScopedTraceSink(const ScopedTraceSink&) = delete;
    ScopedTraceSink& operator=(const ScopedTraceSink&) = delete;

private:
    TraceSink* previous_;
};

}  // namespace vexo
