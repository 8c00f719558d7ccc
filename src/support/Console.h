// The one path for the texts the system writes to the standard output (narrow and wide alike, as UTF-8).
// A program that prints machine-readable output can send these texts elsewhere; tests capture them.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace vexo {

class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    virtual void write(std::string_view utf8) = 0;
};

// Writes through to the process's standard output.
class StdoutConsoleSink final : public ConsoleSink {
public:
    void write(std::string_view utf8) override;
};

// Keeps everything written: for tests.
class CapturingConsoleSink final : public ConsoleSink {
public:
    void write(std::string_view utf8) override;
    std::string text() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Installs a sink (none restores the standard output); returns the previous one. The caller keeps ownership;
// once this returns no write is inside the previous sink, so it may be destroyed. A sink's write must not
// install a sink or write to the console itself.
ConsoleSink* installConsoleSink(ConsoleSink* sink);

void consoleWrite(std::string_view utf8);
void consoleWrite(std::u16string_view wide);  // UTF-16 → UTF-8

class ScopedConsoleSink {
public:
    explicit ScopedConsoleSink(ConsoleSink* sink) : previous_(installConsoleSink(sink)) {}
    ~ScopedConsoleSink() { installConsoleSink(previous_); }
    ScopedConsoleSink(const ScopedConsoleSink&) = delete;
    ScopedConsoleSink& operator=(const ScopedConsoleSink&) = delete;

private:
    ConsoleSink* previous_;
};

}  // namespace vexo
