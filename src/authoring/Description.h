// The description an author writes (JSON): languages with their menus and buttons, the menus' media,
// titles with chapters and tracks, and where every stream's chunks come from. Parsing keeps the place of
// every element ("languages[0].menus[1].buttons[2]") so that a finding can say where it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/FourCC.h"

namespace vexo {

// One mistake in a description: where it is and what is wrong.
struct Finding {
    std::string place;
    std::string message;
    // The node the place is in, by kind and id ("button \"play\"", "language \"fr\""); empty when none.
    std::string node{};
    // A warning: the file can be written as described, but likely not as meant.
    bool warning = false;
    friend bool operator==(const Finding&, const Finding&) = default;
};

// Why a text is not a language code, or none when it is one: two lower-case letters that the code
// table names ("en", "fr"). The one rule for every place a code appears: the default language, the
// languages' codes, the keys of names and the tracks' languages.
std::optional<std::string> languageCodeMistake(std::string_view code);

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A display name per language, in description order; the first is the fallback of every lookup.
using Translations = std::vector<std::pair<std::string, std::u16string>>;

// ---- where a stream's chunks come from --------------------------------------------------------------

// A stream of a plain AVI file, taken chunk for chunk.
struct AviStreamSource {
    std::string file;  // relative to the description's folder
    std::uint32_t stream = 0;
};

// What generated chunks hold: made-up bytes of exact sizes (for tests that count them), or real
// pictures and sound that players show and play.
enum class GeneratedContent { Synthetic, Real };

struct GeneratedVideo {
    GeneratedContent content = GeneratedContent::Synthetic;
    std::uint32_t frames = 0;
    std::uint32_t rate = 25;
    std::uint32_t scale = 1;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t keyInterval = 12;  // every key interval-th frame is a key frame, frame 0 always
    FourCC compression{"VEXO"};      // real content: "XVID" unless given
    std::uint32_t frameBytes = 64;   // synthetic content only
    // Real content: colour bars or a plain colour, a text, the frame's number and a moving square.
    bool bars = true;
    Rgb colour{32, 64, 128};
    std::string text;
    bool frameNumber = true;
    bool movingSquare = true;
};

struct GeneratedAudio {
    enum class Coding { Mpeg, Pcm };
    Coding coding = Coding::Mpeg;
    GeneratedContent content = GeneratedContent::Synthetic;  // real MPEG audio is encoded; PCM is real either way
    std::optional<double> seconds;                           // none: as long as the video it goes with
    std::uint32_t sampleRate = 48000;
    std::uint16_t channels = 2;
    std::uint32_t bitrate = 128000;        // MPEG only
    double toneHz = 0;                     // PCM, and real MPEG audio; 0 is silence
    std::uint32_t chunkMilliseconds = 40;  // PCM only
};

// A subtitle packet of a title: a PNG or a generated text box, shown from start to end (seconds).
struct SubtitleEvent {
    std::string place;
    double start = 0;
    double end = 0;
    std::optional<std::string> png;
    std::u16string text;
    std::optional<std::int32_t> left;  // none: centred
    std::optional<std::int32_t> top;   // none: near the bottom
    Rgb textColour{255, 255, 255};
    Rgb boxColour{16, 16, 16};
    Rgb borderColour{128, 128, 128};
};

struct GeneratedSubtitles {
    std::vector<SubtitleEvent> events;
};

struct StreamSource {
    std::string place;
    std::variant<std::monostate, AviStreamSource, GeneratedVideo, GeneratedAudio, GeneratedSubtitles> how;

    [[nodiscard]] bool present() const { return !std::holds_alternative<std::monostate>(how); }
};

// ---- titles -----------------------------------------------------------------------------------------

struct TrackDescription {
    std::string id;
    std::string place;
    std::string title;     // the text before the codes in the stream's name
    std::string language;  // two-letter code
    std::string typeCode;  // two digits, "01" .. "17"
    Translations names;
    StreamSource source;
};

struct ChapterDescription {
    std::string id;
    std::string place;
    std::int64_t frame = 0;
    Translations names;
};

struct TitleDescription {
    std::string id;
    std::string place;
    Translations names;
    StreamSource video;
    std::vector<TrackDescription> audio;
    std::vector<TrackDescription> subtitles;
    std::vector<ChapterDescription> chapters;
    // None: the first audio track, and no subtitles. "none" names no track.
    std::optional<std::string> defaultAudio;
    std::optional<std::string> defaultSubtitle;
};

// ---- menus ------------------------------------------------------------------------------------------

struct ActionDescription {
    enum class Kind { Play, Resume, Menu, Button, Audio, Subtitle, AudioOff, SubtitleOff };
    Kind kind = Kind::Play;
    std::string target;  // a title or chapter, a menu, a button, a track; a title for the "off" kinds
    std::string place;
};

struct RectangleDescription {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct HighlightDescription {
    std::string place;
    std::optional<std::string> png;
    Rgb colour{255, 255, 0};
    std::int32_t border = 3;
    std::optional<Rgb> fill;
};

struct ButtonDescription {
    std::string id;
    std::string place;
    std::u16string text;
    std::optional<RectangleDescription> rectangle;
    std::optional<HighlightDescription> highlight;
    std::optional<std::string> up, down, left, right;
    std::vector<ActionDescription> actions;
};

struct BackgroundDescription {
    std::string place;
    std::string media;  // a menu media id
    std::int32_t startFrame = 0;
    std::optional<std::int32_t> endFrame;  // none: the end of the media's video
    double audioStart = 0;
    std::optional<double> audioEnd;  // none: the end of the media's audio
};

struct MenuDescription {
    std::string id;
    std::string place;
    std::u16string name;
    std::string type;  // "chapter", "title", "audio", "subtitle", "other"
    std::optional<BackgroundDescription> background;
    std::optional<std::string> startingButton;  // none: the first button
    std::vector<ButtonDescription> buttons;
    std::vector<ActionDescription> entryActions;
    std::vector<ActionDescription> endActions;
};

struct LanguageDescription {
    std::string code;
    std::string place;
    std::string startingMenu;
    std::optional<std::string> rootMenu;
    std::vector<MenuDescription> menus;
};

// The media of a menu segment: its background video and audio; the highlights of the buttons of the
// menus shown over it become its subtitle stream.
struct MenuMediaDescription {
    std::string id;
    std::string place;
    StreamSource video;
    StreamSource audio;
};

struct Description {
    std::string folder;  // the description's folder; file names are relative to it
    std::int32_t frameWidth = 720;
    std::int32_t frameHeight = 480;
    std::string defaultLanguage;
    std::optional<std::u16string> metadata;
    StreamSource firstSegmentVideo;  // none present: a short generated video
    std::vector<MenuMediaDescription> menuMedia;
    std::vector<LanguageDescription> languages;
    std::vector<TitleDescription> titles;
};

struct ParsedDescription {
    Description description;
    std::vector<Finding> findings;  // mistakes of form; the description is usable only without any
    // Whether every value was read, so that the checker can look for the other mistakes at once: so when
    // the only mistakes of form are unknown keys.
    bool complete = true;
};

// Parses the JSON text. Every mistake of form (bad JSON, a value of the wrong type, a missing or
// unknown key) is a finding; parsing goes on past it as far as it can.
ParsedDescription parseDescription(std::string_view json, std::string folder);

}  // namespace vexo
