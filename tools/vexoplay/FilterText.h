// What the module's filters write to the process's standard output (a seek's position, " 00:00:05:000 ",
// without a line feed; "default audio lang: en" lines), taken through a pipe and shown as lines of their
// own: a position as "# position 00:00:05:000", any other text line as it is.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vexo::play {

// Splits the filters' text into positions and lines. Portable: fed what the pipe gives, in pieces.
class FilterTextSplitter {
public:
    using Sink = std::function<void(const std::string& line)>;
    FilterTextSplitter(Sink position, Sink line) : m_Position(std::move(position)), m_Line(std::move(line)) {}
    void Feed(std::string_view text);
    // What is left without a line feed, as a line.
    void Finish();

private:
    void Take();
    Sink m_Position;
    Sink m_Line;
    std::string m_Pending;
};

// The process's standard output, which the filters share through the C runtime, made a pipe for as long as
// this lives; a thread reads it into the splitter. Sync() returns once everything written to it before the
// call has been handed on, so that a position comes before the result of the action that caused it.
class FilterText {
public:
    FilterText(FilterTextSplitter::Sink position, FilterTextSplitter::Sink line);
    ~FilterText();
    FilterText(const FilterText&) = delete;
    FilterText& operator=(const FilterText&) = delete;

    [[nodiscard]] bool Active() const { return m_ReadEnd >= 0; }
    void Sync();

private:
    void Read();

    FilterTextSplitter m_Splitter;
    int m_ReadEnd = -1;
    std::thread m_Reader;
    std::mutex m_Lock;
    std::condition_variable m_Synced;
    unsigned m_MarksWritten = 0;
    unsigned m_MarksSeen = 0;
};

}  // namespace vexo::play
