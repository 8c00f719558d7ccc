// What a media file's play prints, as it happens: one listing line (EventLine.h) per event a renderer
// receives, in the order each renderer received them, a "# ACTION result" line after each action of the
// script and a "# event N A B" line for each event the demultiplexer's callback sees; or, for --summary,
// only a tally per renderer printed at the end. The renderers call in on
// their streaming threads, the script runs on the main thread: every line is written whole.
#pragma once

#include "RecordedEvent.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::play {

// What one renderer received, for the summary and for the script's eos.
struct RendererTally {
    std::string name;
    std::uint64_t samples = 0;
    std::optional<REFERENCE_TIME> firstStart, lastStop;
    unsigned newSegments = 0;
    unsigned endsOfStream = 0;
    unsigned flushes = 0;
    bool ended = false;  // an end of stream since the last flush or stop
};

// "video: 250 samples from 0.000 s to 10.000 s, 1 new segment, 1 end of stream".
std::string summaryLine(const RendererTally& tally);

class Listing {
public:
    // Lines go to out; with summary only the tallies are printed, by PrintSummary.
    Listing(std::FILE* out, bool summary) : m_Out(out), m_bSummary(summary) {}

    // The listener of the renderer called name, which Listing keeps a tally for. Call before playing.
    std::function<void(const RecordedEvent&)> ListenerFor(std::string name);

    void ActionLine(std::string_view action, HRESULT result);
    // Called before each action line, outside the listing's lock: what the filters wrote until then is
    // listed first (FilterText::Sync).
    void SetBeforeAction(std::function<void()> before) { m_BeforeAction = std::move(before); }
    // "# event N A B": an event the demultiplexer's callback saw. Called on the filter's main thread.
    void EventLine(long event, long first, long second);
    // A line of its own (the track list), written whole like the others.
    void TextLine(const std::string& line);
    enum class Wait { Ended, Stalled, PastLimit, MenuWaits };
    // Until every renderer has had an end of stream since its last flush (or the last ForgetEnds): Ended.
    // Gives up when no renderer has received anything for stallMs (Stalled), or after limitMs in all
    // (PastLimit). With endAtMenu, a menu waiting for the viewer is MenuWaits: its media ended twice
    // (MenuFinished) since the wait began, so it started over; or it ended and then nothing more came, or the
    // limit passed.
    Wait WaitForEndOfStream(DWORD stallMs, DWORD limitMs, bool endAtMenu = false);
    // Whether every renderer has had an end of stream since its last flush, waiting for at most ms.
    bool WaitUntilAllEnded(DWORD ms);
    // A stop: the ends seen so far do not count for the next wait.
    void ForgetEnds();
    void PrintSummary();

    std::vector<RendererTally> Tallies();
    // False when a line could not be written.
    bool Written();

private:
    void Record(std::size_t renderer, const RecordedEvent& event);
    void Write(const std::string& line);

    std::FILE* const m_Out;
    const bool m_bSummary;
    // Guards everything below and every write to m_Out; a leaf lock, taken inside the renderers' log locks.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<RendererTally> m_Tallies;
    std::chrono::steady_clock::time_point m_LastEvent = std::chrono::steady_clock::now();
    bool m_bWriteFailed = false;
    unsigned m_MenuMediaEnds = 0;  // MenuFinished events since the last wait began
    std::function<void()> m_BeforeAction;
};

}  // namespace vexo::play
