#include "container/Trace.h"

#include <algorithm>
#include <cstdio>

namespace vexo {

namespace detail {
std::atomic<TraceSink*> traceSink{nullptr};

void traceTo(TraceSink* sink, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    sink->write(format, args);
    va_end(args);
}
}  // namespace detail

TraceSink* installTraceSink(TraceSink* sink) { return detail::traceSink.exchange(sink, std::memory_order_acq_rel); }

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
