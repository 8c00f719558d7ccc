// Whole files for the playback controller's tests, authored from a small description: a main menu over
// one menu segment (buttons: play the title, move the highlight, another menu in a second menu segment,
// resume, and one that does nothing), whose end action loops it; the other menu's end action starts the
// title. And plain files and files with the menu list where the controller must not find it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/Authoring.h"
#include "authoring/DescriptionChecker.h"
#include "authoring/FileWriter.h"
#include "container/Records.h"
#include "menu/MenuChunkUtility.h"

namespace vexo::test {

// Buttons of the main menu, top to bottom: 40 pixels apart, 30 high, from x 100 to 300.
inline constexpr std::int32_t kButtonLeft = 100, kButtonTop = 100, kButtonStep = 40;
enum class MainButton { Play, Next, Other, Resume, Idle };
inline constexpr std::int32_t buttonY(MainButton b) {
    return kButtonTop + kButtonStep * static_cast<std::int32_t>(b) + 10;
}

inline constexpr std::uint32_t kTitleFrames = 50;

inline const char* kMenuDescription = R"({
  "frame_size": [720, 480],
  "default_language": "en",
  "menu_media": [
    {"id": "menu-main", "video": {"generate": "video", "frames": 20, "key_interval": 10},
     "audio": {"generate": "mpeg", "seconds": 0.4}},
    {"id": "menu-other", "video": {"generate": "video", "frames": 10, "key_interval": 5}}
  ],
  "languages": [{
    "code": "en", "starting_menu": "main", "root_menu": "main",
    "menus": [
      {"id": "main", "name": "Main", "type": "title", "background": {"media": "menu-main"},
       "end_actions": [{"menu": "main"}],
       "buttons": [
         {"id": "play", "text": "Play", "rect": {"left": 100, "top": 100, "width": 200, "height": 30}, "highlight": {},
          "down": "next", "actions": [{"play": "feature"}]},
         {"id": "next", "text": "Next", "rect": {"left": 100, "top": 140, "width": 200, "height": 30}, "highlight": {},
          "up": "play", "down": "to-other", "actions": [{"button": "play"}]},
         {"id": "to-other", "text": "Other", "rect": {"left": 100, "top": 180, "width": 200, "height": 30}, "highlight": {},
          "up": "next", "down": "resume", "actions": [{"menu": "other"}]},
         {"id": "resume", "text": "Resume", "rect": {"left": 100, "top": 220, "width": 200, "height": 30}, "highlight": {},
          "up": "to-other", "down": "idle", "actions": [{"resume": "feature"}]},
         {"id": "idle", "text": "Idle", "rect": {"left": 100, "top": 260, "width": 200, "height": 30}, "highlight": {},
          "up": "resume"}
       ]},
      {"id": "other", "name": "Other", "type": "other", "background": {"media": "menu-other"},
       "end_actions": [{"play": "feature"}],
       "buttons": [
         {"id": "back", "text": "Back", "rect": {"left": 100, "top": 100, "width": 200, "height": 30}, "highlight": {},
          "actions": [{"menu": "main"}]}
       ]}
    ]}],
  "titles": [{
    "id": "feature", "names": {"en": "Feature"},
    "video": {"generate": "video", "frames": 50, "key_interval": 10},
    "audio": [
      {"id": "a1", "title": "Main", "language": "en", "type": "02", "names": {"en": "English"},
       "source": {"generate": "mpeg"}},
      {"id": "a2", "title": "Other", "language": "fr", "type": "02", "names": {"en": "French"},
       "source": {"generate": "pcm", "sample_rate": 22050, "channels": 1}}
    ],
    "subtitles": [
      {"id": "s1", "title": "Subs", "language": "en", "type": "02", "names": {"en": "English"},
       "source": {"packets": [{"start": 0.5, "end": 1.0, "text": "Hi"}]}}
    ],
    "default_audio": "a1", "default_subtitle": "s1"
  }]
})";

// The menu file; throws when the description no longer authors (a fault of the fixture).
inline AuthoredFile menuFile() {
    ParsedDescription parsed = parseDescription(kMenuDescription, ".");
    if (!parsed.findings.empty()) throw std::logic_error("fixture description: " + parsed.findings.front().message);
    const auto findings = checkDescription(parsed.description);
    if (!findings.empty())
        throw std::logic_error("fixture description: " + findings.front().place + ": " + findings.front().message);
    return authorFile(parsed.description);
}

inline const AuthoredSegment& segmentOf(const AuthoredFile& file, AuthoredSegment::Role role, std::size_t nth = 0) {
    for (const AuthoredSegment& s : file.segments) {
        if (s.role == role && nth-- == 0) return s;
    }
    throw std::logic_error("no such segment in the fixture file");
}

// Where the menu chunk's header lies: 12 bytes into the "VMNU" list of the second segment.
inline std::uint64_t menuChunkPosition(const AuthoredFile& file) {
    return segmentOf(file, AuthoredSegment::Role::MenuList).layout.extraChunks.front().position +
           layout::kListHeaderSize;
}

inline void overwrite(std::vector<std::byte>& bytes, std::uint64_t at, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) bytes.at(at + i) = static_cast<std::byte>(text[i]);
}

inline void overwriteU32LE(std::vector<std::byte>& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::byte>(value >> (8 * i));
}

// A segment with a video, two audio and a subtitle stream, a few chunks each.
inline SegmentWriter richSegment(FourCC tag = FourCC("RIFF")) {
    SegmentWriter s(tag);
    s.addStream(videoStream(FourCC("VEXO"), 720, 480));
    s.addStream(audioStream(pcmFormat(2, 44100)));
    s.addStream(audioStream(pcmFormat(2, 44100)));
    s.addStream(subtitleStream(720, 480));
    const std::vector<std::byte> data(16, std::byte{'d'});
    for (int i = 0; i < 3; ++i) {
        s.addMediaChunk(0, ChunkType::CompressedVideo, data, i == 0);
        s.addMediaChunk(1, ChunkType::Audio, data);
        s.addMediaChunk(2, ChunkType::Audio, data);
    }
    s.addMediaChunk(3, ChunkType::Subtitle, data);
    return s;
}

// A file of segments, the menu chunk given in the VMNU list of the segment at listSegment (none: no list).
inline std::vector<std::byte> fileWithMenuListAt(const std::vector<std::byte>& chunk, int listSegment, int segments = 3,
                                                 FourCC secondTag = FourCC("RIFF")) {
    FileWriter file;
    for (int i = 0; i < segments; ++i) {
        SegmentWriter s = richSegment(i == 1 ? secondTag : FourCC("RIFF"));
        if (i == listSegment) s.addTopLevelList(FourCC("VMNU"), chunk);
        file.addSegment(s);
    }
    return file.bytes();
}

}  // namespace vexo::test
