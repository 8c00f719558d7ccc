// The viewer's script: a comma-separated list of actions that the player carries out in order once the
// graph is built, e.g. "run,wait:200,seek:50000000,eos" or "run,wait:300,down,select,eos".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexo::play {

struct Action {
    enum class Kind {
        Run,
        Pause,
        Stop,
        Wait,
        EndOfStream,
        Seek,
        // Through the demultiplexer's IDemuxMenuControl
        Up,
        Down,
        Left,
        Right,
        Select,
        RootMenu,
        TitleMenu,
        PointerMove,
        PointerClick,
        AudioTrack,
        SubtitleTrack,
        AudioOff,
        SubtitleOff,
        Chapter,
        Title,
        // Through its IDemuxPlaybackControl
        Trick
    };
    Kind kind = Kind::Run;
    // wait: milliseconds; seek: the position in 100-ns units; move, click: x; trick: the step; audio,
    // subtitle, chapter, title: the number
    std::int64_t value = 0;
    std::int64_t value2 = 0;  // move, click: y
    std::string text;         // as written, for the listing's "# ACTION result" line
};

// The longest wait:MS a script may ask for: an hour.
inline constexpr std::int64_t kLongestWaitMs = 3'600'000;

struct ScriptError {
    std::string reason;  // names the action
};

std::variant<std::vector<Action>, ScriptError> parseScript(std::string_view script);

}  // namespace vexo::play
