#include "container/Trace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace vexo {

namespace {
// Read without the lock so that a trace costs one load when no sink is installed.
std::atomic<TraceSink*> installed{nullptr};
// Held while a message is written and while a sink is installed, so that a sink is never swapped out
// (and perhaps destroyed) with a message inside it. A leaf lock: a sink does not trace.
std::mutex writeMutex;
}  // namespace

void trace(const char* format, ...) {
    if (installed.load(std::memory_order_relaxed) == nullptr) return;
    std::lock_guard lock(writeMutex);
    TraceSink* sink = installed.load(std::memory_order_relaxed);
    if (sink == nullptr) return;
    std::va_list args;
    va_start(args, format);
    sink->write(format, args);
    va_end(args);
}

TraceSink* installTraceSink(TraceSink* sink) {
    std::lock_guard lock(writeMutex);
    return installed.exchange(sink, std::memory_order_relaxed);
}

void StderrTraceSink::write(const char* format, std::va_list args) { std::vfprintf(stderr, format, args); }

void CapturingTraceSink::write(const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(text));
}

std::vector<std::string> CapturingTraceSink::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool CapturingTraceSink::contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
}

void CapturingTraceSink::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

}  // namespace vexo
