// A progress line on the standard error for a long job: shown only when the standard error is a
// terminal, not under --quiet, and the job has run for more than a moment; redrawn in place a few times
// a second, and cleared when the job ends, so that what is printed after it starts on a clean line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vexo::cli {

class ProgressLine {
public:
    // what: the file the job writes, as the line names it.
    explicit ProgressLine(std::string what);
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // "vexo: out.avi: 45% (560 of 1241 MB)"
    void show(std::uint64_t done, std::uint64_t total);
    // "vexo: out.avi: 45% (112 of 250 frames)"
    void show(std::uint64_t done, std::uint64_t total, const char* unit);
    void clear();

private:
    void draw(const std::string& line);

    using Clock = std::chrono::steady_clock;
    // A job shorter than this shows nothing; the line is redrawn at most this often.
    static constexpr std::chrono::milliseconds kDelay{700};
    static constexpr std::chrono::milliseconds kInterval{200};

    std::string what_;
    bool terminal_;
    Clock::time_point started_;
    Clock::time_point drawn_{};
    std::size_t shown_ = 0;  // characters of the line on the screen
};

}  // namespace vexo::cli
