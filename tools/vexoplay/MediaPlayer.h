// Plays a media file through the platform's filter graph: its asynchronous file source, "Vexo Demux" and
// "Vexo Subtitle Decoder" from the registered module, and the player's renderers on the demultiplexer's
// pins; then carries out the viewer's script and lists what each renderer received (Listing.h), with the
// events the demultiplexer's callback sees. Or lists the file's tracks as a player shows them.
#pragma once

#include "Listing.h"
#include "Script.h"

#include <optional>
#include <string>
#include <vector>

namespace vexo::play {

struct MediaOptions {
    std::wstring file;
    bool acceptPlainFiles = false;     // let the demultiplexer take files without its extended features
    bool restartOnTitleChange = true;  // false: a title change plays on in the same graph
    bool subtitleDecoder = true;       // false: the subtitle renderer takes the coded packets
    bool discardSamples = false;       // the renderers only count and time what they receive
    bool realtime = false;             // each renderer takes a sample at its time on the graph's clock
    bool tracksOnly = false;           // list the tracks, chapters and titles, then stop (no script)
    // Play in a player's window (the viewer's keys and pointer reach the filter through it); without a
    // script, until the window is closed.
    bool window = false;
    std::wstring screenshot;  // with window: the window as a PNG file after the script
    // None: run to the end of the stream, then stop.
    std::optional<std::vector<Action>> script;
};

// How long an end of stream is waited for once nothing arrives any more, and in all beyond the file's
// duration (the renderers take samples as fast as they come, so a file plays faster than in real time).
inline constexpr DWORD kEndOfStreamStallMs = 10000;
inline constexpr DWORD kEndOfStreamLimitMs = 30000;

struct MediaResult {
    int exitStatus = 0;               // 0 played, 1 the file could not be played
    std::string error;                // the reason, when exitStatus is 1
    std::vector<std::wstring> notes;  // for the standard error: what was done on the way (a registration)
    double playSeconds = 0;           // how long the actions took, from the first to the stop after the last
};

// Needs COM initialised on the calling thread. The listing outlives the graph: its renderers call it.
MediaResult playMedia(const MediaOptions& options, Listing& listing);

}  // namespace vexo::play
