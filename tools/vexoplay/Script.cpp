/*
 * Turns the script text into a list of actions, or into one error that names the action at fault.
 * The text is cut at its commas, and each piece is tried against three tables: plain names, names
 * with one number and names with a point. The first bad piece ends the parse, so a caller never
 * gets part of a script. A new action in one of these forms needs only a table row and a Kind.
 */
#include "Script.h"

#include <charconv>
#include <cstdint>

namespace vexo::play {

namespace {

// The interfaces take 32-bit numbers.
constexpr std::int64_t kLongMax = INT32_MAX;
constexpr std::int64_t kLongMin = INT32_MIN;

// A decimal number from low to high, the whole text.
bool parseNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    // from_chars takes a leading minus but no plus sign or spaces, and it reports overflow as an
    // error. The end check refuses trailing text such as "12x". A number outside the range is
    // still written to value, so value counts only when the result is true.
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool parseCount(std::string_view text, std::int64_t limit, std::int64_t& value) {
    return parseNumber(text, 0, limit, value);
}

}  // namespace

std::variant<std::vector<Action>, ScriptError> parseScript(std::string_view script) {
    struct Simple {
        std::string_view name;
        Action::Kind kind;
    };
    constexpr Simple kSimple[] = {{"run", Action::Kind::Run},
                                  {"pause", Action::Kind::Pause},
                                  {"stop", Action::Kind::Stop},
                                  {"eos", Action::Kind::EndOfStream},
                                  {"up", Action::Kind::Up},
                                  {"down", Action::Kind::Down},
                                  {"left", Action::Kind::Left},
                                  {"right", Action::Kind::Right},
                                  {"select", Action::Kind::Select},
                                  {"root", Action::Kind::RootMenu},
                                  {"titlemenu", Action::Kind::TitleMenu},
                                  {"audio-off", Action::Kind::AudioOff},
                                  {"subtitle-off", Action::Kind::SubtitleOff}};
    // NAME:N, N from 0 (trick: signed).
    struct Numbered {
        std::string_view prefix;
        Action::Kind kind;
        std::int64_t low, high;
        const char* needs;
    };
    // Each prefix includes its colon, which keeps "title:3" apart from "titlemenu" and "audio:1"
    // from "audio-off". The range check happens here, so "wait:3600001" is refused before anything
    // is played.
    const Numbered kNumbered[] = {
        {"wait:", Action::Kind::Wait, 0, kLongestWaitMs, "wait needs milliseconds from 0 to 3600000"},
        {"seek:", Action::Kind::Seek, 0, INT64_MAX, "seek needs a position in 100-ns units"},
        {"trick:", Action::Kind::Trick, kLongMin, kLongMax, "trick needs a step (negative: backwards)"},
        {"audio:", Action::Kind::AudioTrack, 0, kLongMax, "audio needs a track number"},
        {"subtitle:", Action::Kind::SubtitleTrack, 0, kLongMax, "subtitle needs a track number"},
        {"chapter:", Action::Kind::Chapter, 0, kLongMax, "chapter needs a chapter number"},
        {"title:", Action::Kind::Title, 0, kLongMax, "title needs a title number"},
    };
    // NAME:X:Y.
    struct Pointed {
        std::string_view prefix;
        Action::Kind kind;
    };
    constexpr Pointed kPointed[] = {{"move:", Action::Kind::PointerMove}, {"click:", Action::Kind::PointerClick}};
    std::vector<Action> actions;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = script.find(',', begin);
        // For "wait:200,eos" the comma is at 8, so the first piece is 8 characters long and the
        // next begins at 9. The last piece runs to the end of the text. Spaces are not trimmed: in
        // "run, eos" the second piece is " eos", an unknown action.
        const std::string_view text = script.substr(begin, comma == std::string_view::npos ? comma : comma - begin);
        Action action;
        action.text = std::string(text);
        bool known = false;
        for (const Simple& s : kSimple) {
            if (text != s.name) continue;
            action.kind = s.kind;
            known = true;
        }
        for (const Numbered& n : kNumbered) {
            // Once a table has matched, the remaining rows are skipped.
            if (known || !text.starts_with(n.prefix)) continue;
            if (!parseNumber(text.substr(n.prefix.size()), n.low, n.high, action.value))
                return ScriptError{std::string(n.needs) + ": " + action.text};
            action.kind = n.kind;
            known = true;
        }
        for (const Pointed& p : kPointed) {
            if (known || !text.starts_with(p.prefix)) continue;
            const std::string_view xy = text.substr(p.prefix.size());
            // Splits at the first colon: "move:10:20" leaves "10:20", so value becomes 10 and
            // value2 becomes 20. In "move:10:20:5" the second part is "20:5", which is no number,
            // and the action is refused.
            const std::size_t colon = xy.find(':');
            if (colon == std::string_view::npos || !parseCount(xy.substr(0, colon), kLongMax, action.value) ||
                !parseCount(xy.substr(colon + 1), kLongMax, action.value2))
                return ScriptError{std::string(p.prefix.substr(0, p.prefix.size() - 1)) +
                                   " needs X:Y, two numbers from 0: " + action.text};
            action.kind = p.kind;
            known = true;
        }
        // An empty script, a doubled comma and a trailing comma each produce an empty piece and
        // end here.
        if (!known) return ScriptError{text.empty() ? "empty action in the script" : "unknown action: " + action.text};
        actions.push_back(std::move(action));
        if (comma == std::string_view::npos) break;
        // After a trailing comma this equals the script's length, which substr still accepts and
        // answers with an empty piece.
        begin = comma + 1;
    }
    return actions;
}

}  // namespace vexo::play
