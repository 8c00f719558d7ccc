#include "support/Console.h"

#include <atomic>
#include <cstdio>

#include "support/Utf.h"

namespace vexo {

namespace {
StdoutConsoleSink stdoutSink;
std::atomic<ConsoleSink*> installed{nullptr};
std::mutex writeMutex;  // keeps lines from different threads whole
}  // namespace

void StdoutConsoleSink::write(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void CapturingConsoleSink::write(std::string_view utf8) {
    std::lock_guard lock(mutex_);
    text_.append(utf8);
}

std::string CapturingConsoleSink::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void CapturingConsoleSink::clear() {
    std::lock_guard lock(mutex_);
    text_.clear();
}

ConsoleSink& console() {
    ConsoleSink* sink = installed.load(std::memory_order_acquire);
    return sink != nullptr ? *sink : stdoutSink;
}

ConsoleSink* installConsoleSink(ConsoleSink* sink) { return installed.exchange(sink, std::memory_order_acq_rel); }

void consoleWrite(std::string_view utf8) {
    std::lock_guard lock(writeMutex);
    console().write(utf8);
}

void consoleWrite(std::u16string_view wide) { consoleWrite(utf16ToUtf8(wide)); }

}  // namespace vexo
