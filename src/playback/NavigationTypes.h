// The values the menu navigation hands to its callers: results, play kinds, play lists, track choices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

// What a navigation operation did. The numbers are the ones the playback controller and the tools see.
enum class NavResult : std::int32_t {
    NoTarget = -1,          // a chapter, title or track number that names nothing, or no title plays
    Done = 0,               // a play list and a play kind were produced
    MenuFailed = 1,         // the menu chunk did not parse, a menu id names no menu, or no menu is shown
    NoLanguageMenus = 2,    // the model has no menus of any language
    BadReference = 3,       // a node is missing or of the wrong kind, a track code is too long, no selection
    NothingToDo = 5,        // no button, no action, nothing under the pointer, or only track choices changed
    NotReady = 6,           // no model, no current menu or language; the end of media before anything loaded
    NotFound = 7,           // no such root menu, title menu or track
    UnsupportedVersion = 8  // the menu chunk's version is newer than this reader
};

// How the playback controller is to switch to a new play list.
enum class PlayKind : std::int32_t {
    Title = 0,     // a title or chapter starts: switch streams and reposition
    Menu = 1,      // a menu starts: switch streams and reposition
    SameMenu = 2,  // the same menu again: rewind its sections and reposition
    InPlace = 3,   // switch sections in place, without repositioning
    Resume = 4     // resume a title
};

enum class NavigationState : std::int32_t { TitlePlaying = 0, MenuShown = 1, NothingLoaded = 2 };

// One section of one stream of a segment.
struct PlayItem {
    std::string trackCode;             // "01wb": stream number, then the kind ("dc", "wb", "sb")
    std::int32_t startFrame = 0;       // first index entry of the section
    std::int32_t endFrame = -1;        // last index entry, -1 for the end of the stream
    double startTime = 0.0;            // seconds (audio sections)
    double endTime = 0.0;              // seconds
    std::int64_t segmentPosition = 0;  // file position of the segment that holds the stream

    bool operator==(const PlayItem&) const = default;
};

// A menu's list is [background video, background audio, highlight of the current button]; a title's
// [video, audio, subtitle]; each item only when there is something to play.
using PlayList = std::vector<PlayItem>;

// Where an operation leaves its play list: none, or the list it built.
using PlayListSlot = std::optional<PlayList>;

// The track choice of one title.
struct TitleSelection {
    std::int32_t titleId = -1;
    std::string audioCode;  // a track code, or "none"
    std::string subtitleCode;
};

// One line of a catalogue of titles, chapters or tracks.
struct CatalogEntry {
    std::u16string name;              // in the language of the menus in use
    std::optional<std::string> code;  // tracks only: the track code
    std::int32_t id = -1;             // the node's object id
};

// Numbers are 1-based positions in this list.
using Catalog = std::vector<CatalogEntry>;

constexpr std::int32_t toInt(NavResult r) { return static_cast<std::int32_t>(r); }
constexpr std::int32_t toInt(PlayKind k) { return static_cast<std::int32_t>(k); }
constexpr std::int32_t toInt(NavigationState s) { return static_cast<std::int32_t>(s); }

}  // namespace vexo
