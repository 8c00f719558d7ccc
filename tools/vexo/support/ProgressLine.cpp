/*
 * Formats how far a job has got and redraws it over one line of the standard error. Both forms of
 * show() build their text and pass it to draw(), which decides whether it appears; clear() blanks
 * what the last drawing left, using the length kept in shown_.
 */
#include "support/ProgressLine.h"

#include <cstdio>

#include <unistd.h>

#include "support/Diagnostics.h"
#include "support/Verbosity.h"

namespace vexo::cli {

namespace {

std::string text(const std::string& what, std::uint64_t done, std::uint64_t total) {
    constexpr std::uint64_t kMegabyte = 1'000'000;
    // A total of 0 counts as done and avoids dividing by zero; otherwise the percentage rounds
    // down, so 560 of 1241 gives 45.
    const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
    return "vexo: " + oneLine(what) + ": " + std::to_string(percent) + "% (" + std::to_string(done / kMegabyte) +
           " of " + std::to_string(total / kMegabyte) + " MB)";
}

}  // namespace

// Terminal and verbosity are read once here, so the options must be parsed before construction.
ProgressLine::ProgressLine(std::string what)
    : what_(std::move(what)),
      terminal_(::isatty(STDERR_FILENO) == 1 && verbosity() != Verbosity::Quiet),
      started_(Clock::now()) {}

void ProgressLine::show(std::uint64_t done, std::uint64_t total) { draw(text(what_, done, total)); }

void ProgressLine::show(std::uint64_t done, std::uint64_t total, const char* unit) {
    const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
    draw("vexo: " + oneLine(what_) + ": " + std::to_string(percent) + "% (" + std::to_string(done) + " of " +
         std::to_string(total) + " " + unit + ")");
}

void ProgressLine::draw(const std::string& line) {
    if (!terminal_) return;
    const Clock::time_point now = Clock::now();
    if (now - started_ < kDelay || now - drawn_ < kInterval) return;
    drawn_ = now;
    // Spaces cover what is left of a longer line drawn before.
    const std::string padding(line.size() < shown_ ? shown_ - line.size() : 0, ' ');
    std::fprintf(stderr, "\r%s%s", line.c_str(), padding.c_str());
    std::fflush(stderr);
    // The padding is not counted: after 40 characters, a line of 37 gets three spaces and shown_
    // becomes 37.
    shown_ = line.size();
}

void ProgressLine::clear() {
    if (shown_ == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(shown_, ' ').c_str());
    std::fflush(stderr);
    shown_ = 0;
}

}  // namespace vexo::cli
