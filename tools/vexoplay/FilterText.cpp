#include "FilterText.h"

#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>

namespace vexo::play {

namespace {

// The pipe carries this byte after what was written before a Sync(); the filters write text only.
constexpr char kMark = '\x01';

// "HH:MM:SS:mmm", as the filter writes a position between two spaces.
bool IsPosition(std::string_view t) {
    if (t.size() != 12) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool colon = i == 2 || i == 5 || i == 8;
        if (colon ? t[i] != ':' : !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    }
    return true;
}

}  // namespace

void FilterTextSplitter::Feed(std::string_view text) {
    m_Pending.append(text);
    Take();
}

void FilterTextSplitter::Take() {
    for (;;) {
        std::size_t start = 0;
        while (start < m_Pending.size() && m_Pending[start] == ' ') ++start;
        if (m_Pending.size() - start >= 13 && IsPosition(std::string_view(m_Pending).substr(start, 12)) &&
            m_Pending[start + 12] == ' ') {
            m_Position(m_Pending.substr(start, 12));
            m_Pending.erase(0, start + 13);
            continue;
        }
        // Not a position, or not all of one yet: a line once its line feed is there.
        const std::size_t end = m_Pending.find('\n');
        if (end == std::string::npos) {
            // A position's first bytes may still be on their way; anything else waits for its line feed.
            return;
        }
        std::string line = m_Pending.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_Pending.erase(0, end + 1);
        if (!line.empty()) m_Line(line);
    }
}

void FilterTextSplitter::Finish() {
    std::size_t start = 0;
    while (start < m_Pending.size() && m_Pending[start] == ' ') ++start;
    if (start < m_Pending.size()) m_Line(m_Pending.substr(start));
    m_Pending.clear();
}

FilterText::FilterText(FilterTextSplitter::Sink position, FilterTextSplitter::Sink line)
    : m_Splitter(std::move(position), std::move(line)) {
    int ends[2];
    if (_pipe(ends, 4096, _O_BINARY) != 0) return;
    std::fflush(stdout);
    if (_dup2(ends[1], _fileno(stdout)) != 0) {
        _close(ends[0]);
        _close(ends[1]);
        return;
    }
    _close(ends[1]);
    m_ReadEnd = ends[0];
    m_Reader = std::thread([this] { Read(); });
}

FilterText::~FilterText() {
    if (!Active()) return;
    // The standard output goes back to the standard error, which closes the pipe's last write end.
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
    m_Reader.join();
    _close(m_ReadEnd);
}

void FilterText::Sync() {
    if (!Active()) return;
    unsigned mark = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        mark = ++m_MarksWritten;
    }
    // Written without the lock: a full pipe waits for the reader, which takes the lock for each mark.
    std::fflush(stdout);
    if (_write(_fileno(stdout), &kMark, 1) != 1) return;
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Synced.wait(lock, [&] { return m_MarksSeen >= mark; });
}

void FilterText::Read() {
    char buffer[512];
    for (;;) {
        const int got = _read(m_ReadEnd, buffer, sizeof buffer);
        if (got <= 0) break;
        std::string_view text(buffer, static_cast<std::size_t>(got));
        for (std::size_t mark; (mark = text.find(kMark)) != std::string_view::npos;) {
            m_Splitter.Feed(text.substr(0, mark));
            text.remove_prefix(mark + 1);
            std::lock_guard<std::mutex> lock(m_Lock);
            ++m_MarksSeen;
            m_Synced.notify_all();
        }
        m_Splitter.Feed(text);
    }
    m_Splitter.Finish();
    // A Sync waiting on a pipe that broke is let go.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_MarksSeen = m_MarksWritten;
    m_Synced.notify_all();
}

}  // namespace vexo::play
