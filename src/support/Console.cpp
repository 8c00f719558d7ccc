#include "support/Console.h"

#include <cstdio>

#include "support/Utf.h"

namespace vexo {

namespace {
StdoutConsoleSink stdoutSink;
// Guards `installed` and every write through it, so that lines from different threads stay whole and
// a sink is never swapped out (and perhaps destroyed) while a write is inside it. A leaf lock.
std::mutex writeMutex;
ConsoleSink* installed = nullptr;

ConsoleSink& current() { return installed != nullptr ? *installed : stdoutSink; }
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

ConsoleSink* installConsoleSink(ConsoleSink* sink) {
    std::lock_guard lock(writeMutex);
    ConsoleSink* previous = installed;
    installed = sink;
    return previous;
}

void consoleWrite(std::string_view utf8) {
    std::lock_guard lock(writeMutex);
    current().write(utf8);
}

void consoleWrite(std::u16string_view wide) { consoleWrite(utf16ToUtf8(wide)); }

}  // namespace vexo
