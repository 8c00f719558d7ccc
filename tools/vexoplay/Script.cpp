#include "Script.h"

#include <charconv>

namespace vexo::play {

namespace {

// A decimal number from 0 to limit, the whole text.
bool parseCount(std::string_view text, std::int64_t limit, std::int64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= limit;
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
                                  {"eos", Action::Kind::EndOfStream}};
    std::vector<Action> actions;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = script.find(',', begin);
        const std::string_view text = script.substr(begin, comma == std::string_view::npos ? comma : comma - begin);
        Action action;
        action.text = std::string(text);
        bool known = false;
        for (const Simple& s : kSimple) {
            if (text != s.name) continue;
            action.kind = s.kind;
            known = true;
        }
        if (!known && text.starts_with("wait:")) {
            if (!parseCount(text.substr(5), kLongestWaitMs, action.value))
                return ScriptError{"wait needs milliseconds from 0 to " + std::to_string(kLongestWaitMs) + ": " +
                                   action.text};
            action.kind = Action::Kind::Wait;
            known = true;
        } else if (!known && text.starts_with("seek:")) {
            if (!parseCount(text.substr(5), INT64_MAX, action.value))
                return ScriptError{"seek needs a position in 100-ns units: " + action.text};
            action.kind = Action::Kind::Seek;
            known = true;
        }
        if (!known) return ScriptError{text.empty() ? "empty action in the script" : "unknown action: " + action.text};
        actions.push_back(std::move(action));
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
    return actions;
}

}  // namespace vexo::play
