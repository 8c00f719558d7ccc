/*
 * Turns the events of several renderers into printed lines and per-renderer tallies, and lets
 * other threads wait on those tallies. Each renderer gets a listener bound to its tally; the
 * listener updates the tally, writes the line and wakes the waiters, all under one lock. The waits
 * read the ended flags, which an end of stream sets and a flush or ForgetEnds clears. With no
 * tallies registered, both waits succeed at once.
 */
#include "Listing.h"

#include "EventLine.h"
#include "playback/MenuEvents.h"
#include "support/MediaTime.h"

#include <algorithm>
#include <limits>

namespace vexo::play {

namespace {

std::string seconds(REFERENCE_TIME t) {
    if (t == std::numeric_limits<REFERENCE_TIME>::max()) return "no end";
    char text[48];
    // The sign is printed apart because -500 ms divided by 1000 is 0 and would lose it: the text
    // is "-0.500 s". Parts of a millisecond are dropped.
    const long long ms = t / kUnitsPerMillisecond;
    std::snprintf(text, sizeof(text), "%s%lld.%03lld s", ms < 0 ? "-" : "", (ms < 0 ? -ms : ms) / 1000,
                  (ms < 0 ? -ms : ms) % 1000);
    return text;
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string summaryLine(const RendererTally& t) {
    std::string line = t.name + ": " + counted(t.samples, "sample", "samples");
    if (t.firstStart) line += " from " + seconds(*t.firstStart);
    if (t.lastStop) line += " to " + seconds(*t.lastStop);
    line += ", " + counted(t.newSegments, "new segment", "new segments");
    if (t.flushes > 0) line += ", " + counted(t.flushes, "flush", "flushes");
    line += ", " + counted(t.endsOfStream, "end of stream", "ends of stream");
    return line;
}

std::function<void(const RecordedEvent&)> Listing::ListenerFor(std::string name) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The listener keeps an index, not a pointer, since a later push_back may move the tallies. It
    // also holds this, so the Listing must outlive the renderers that call it.
    const std::size_t index = m_Tallies.size();
    RendererTally tally;
    tally.name = std::move(name);
    m_Tallies.push_back(std::move(tally));
    return [this, index](const RecordedEvent& event) { Record(index, event); };
}

void Listing::Record(std::size_t renderer, const RecordedEvent& e) {
    std::lock_guard<std::mutex> lock(m_Lock);
    RendererTally& t = m_Tallies[renderer];
    switch (e.kind) {
    case RecordedEvent::Kind::Sample:
        ++t.samples;
        // The first timed sample fixes the start, while the stop is that of the latest timed
        // sample, not the greatest: after a seek back it can go down.
        if (!t.firstStart && e.start) t.firstStart = e.start;
        if (e.stop) t.lastStop = e.stop;
        break;
    case RecordedEvent::Kind::EndOfStream:
        ++t.endsOfStream;
        t.ended = true;
        break;
    case RecordedEvent::Kind::BeginFlush:
        ++t.flushes;
        t.ended = false;
        break;
    case RecordedEvent::Kind::EndFlush: break;
    case RecordedEvent::Kind::NewSegment: ++t.newSegments; break;
    }
    m_LastEvent = std::chrono::steady_clock::now();
    if (!m_bSummary) Write(eventLine(t.name, e));
    m_Changed.notify_all();
}

void Listing::ActionLine(std::string_view action, HRESULT result) {
    // Called before locking because m_Lock is not recursive: a hook that led to a line being
    // written here would otherwise block.
    if (m_BeforeAction) m_BeforeAction();
    char hr[16];
    std::snprintf(hr, sizeof(hr), "0x%08lx", static_cast<unsigned long>(result));
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bSummary) Write("# " + std::string(action) + " " + hr);
}

void Listing::EventLine(long event, long first, long second) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bSummary)
        Write("# event " + std::to_string(event) + " " + std::to_string(first) + " " + std::to_string(second));
    // Counted in summary mode too, as the wait depends on it. Such an event does not move
    // m_LastEvent, so it does not put off the stall deadline.
    if (event == toInt(MenuEventId::MenuFinished)) {
        ++m_MenuMediaEnds;
        m_Changed.notify_all();
    }
}

void Listing::TextLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_Lock);
    Write(line);
}

Listing::Wait Listing::WaitForEndOfStream(DWORD stallMs, DWORD limitMs, bool endAtMenu) {
    std::unique_lock<std::mutex> lock(m_Lock);
    const auto allEnded = [&] {
        for (const RendererTally& t : m_Tallies)
            if (!t.ended) return false;
        return true;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // Each event moves the stall deadline on: a long file plays as long as it keeps coming.
    m_LastEvent = std::chrono::steady_clock::now();
    // Both are reset here so that silence or menu ends from before this wait, such as a pause in a
    // script, do not cut it short.
    m_MenuMediaEnds = 0;
    while (!allEnded()) {
        // Its media ended twice: the menu started over, as it does until a viewer acts. (Once is not
        // enough: a menu's end action may play a title.)
        if (endAtMenu && m_MenuMediaEnds >= 2) return Wait::MenuWaits;
        // Worked out anew on each turn: with a stall time of 5 s, an event at 3 s allows waiting
        // until 8 s, and another at 7 s until 12 s.
        const auto stalled = m_LastEvent + std::chrono::milliseconds(stallMs);
        const auto now = std::chrono::steady_clock::now();
        if (now >= limit) return endAtMenu && m_MenuMediaEnds > 0 ? Wait::MenuWaits : Wait::PastLimit;
        // Nothing more after a menu's media ended: the menu shows its last picture until a viewer acts.
        if (now >= stalled) return endAtMenu && m_MenuMediaEnds > 0 ? Wait::MenuWaits : Wait::Stalled;
        // Gives up the lock while asleep so that Record can get in. A wake without cause does no
        // harm, as the loop checks everything again.
        m_Changed.wait_until(lock, std::min(limit, stalled));
    }
    return Wait::Ended;
}

bool Listing::WaitUntilAllEnded(DWORD ms) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return std::all_of(m_Tallies.begin(), m_Tallies.end(), [](const RendererTally& t) { return t.ended; });
    });
}

void Listing::ForgetEnds() {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (RendererTally& t : m_Tallies) t.ended = false;
}

void Listing::PrintSummary() {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const RendererTally& t : m_Tallies) Write(summaryLine(t));
}

std::vector<RendererTally> Listing::Tallies() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Tallies;
}

bool Listing::Written() {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Lines may still sit in the stream's buffer, so a full disk can show only at the flush.
    return !m_bWriteFailed && std::fflush(m_Out) == 0;
}

// The caller holds m_Lock. A failure stays noted even if later lines succeed.
void Listing::Write(const std::string& line) {
    if (std::fwrite(line.data(), 1, line.size(), m_Out) != line.size() || std::fputc('\n', m_Out) == EOF)
        m_bWriteFailed = true;
}

}  // namespace vexo::play
