// vexo navigate: the menu navigation alone. The file's menu is loaded as the demultiplexer loads it, then
// each key is handed to the navigation driver as the playback controller would hand it the viewer's event;
// after the load and after every key one JSON line shows the result, the state and the play list.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "playback/MenuDriver.h"
#include "support/Diagnostics.h"
#include "support/FileNavigation.h"
#include "support/FileReader.h"
#include "support/Utf.h"

namespace vexo::cli {

namespace {

using Json = nlohmann::ordered_json;

// Replays a list of viewer events against a MenuDriver and prints one JSON line for the load and
// one for each event. The key list is parsed in full before the file is opened, so a mistyped key
// is a usage error with no output lines. After that, the driver holds all the state: press turns a
// key into one driver call, and stepJson reads back what that call left behind. Each step must
// therefore be printed before the next key is pressed. What a key returns is shown in its line and
// does not affect the exit status.
enum class KeyOp { Up, Down, Left, Right, Select, Root, TitleMenu, End, Move, Click, Chapter, Title, Audio, Subtitle };

// Arguments is the number of colon-separated values that must follow the name, no more and no
// fewer.
struct KeyName {
    std::string_view name;
    KeyOp op;
    int arguments;
};

// The table that parseKey searches, by exact spelling and case. A new key needs a row here and a
// case in press; parseKey reads at most two arguments.
constexpr KeyName kKeyNames[] = {
    {"up", KeyOp::Up, 0},
    {"down", KeyOp::Down, 0},
    {"left", KeyOp::Left, 0},
    {"right", KeyOp::Right, 0},
    {"select", KeyOp::Select, 0},
    {"root", KeyOp::Root, 0},
    {"titlemenu", KeyOp::TitleMenu, 0},
    {"end", KeyOp::End, 0},
    {"move", KeyOp::Move, 2},
    {"click", KeyOp::Click, 2},
    {"chapter", KeyOp::Chapter, 1},
    {"title", KeyOp::Title, 1},
    {"audio", KeyOp::Audio, 1},
    {"subtitle", KeyOp::Subtitle, 1},
};

// A key that has been read. The numbers stay 0 for keys that take none; move and click use a and b
// as X and Y, and the others with an argument use a alone.
struct Key {
    std::string text;  // as given, for the output
    KeyOp op = KeyOp::Up;
    std::int32_t a = 0;
    std::int32_t b = 0;
};

// Accepts a decimal number only if it fills the whole text and fits 32 bits: "12" and "-3" pass,
// while "", "+3", "12x" and "2147483648" do not. The end pointer must be checked because
// from_chars stops without an error at the first character it cannot use.
std::optional<std::int32_t> parseNumber(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

// Keeps empty parts and returns at least one, so front() on the result is valid: "move:3:4" gives
// three parts, and "up," gives "up" and an empty one. The parts are views into the text, which
// must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

std::optional<Key> parseKey(std::string_view text) {
    const std::vector<std::string_view> parts = split(text, ':');
    for (const KeyName& name : kKeyNames) {
        if (parts.front() != name.name) continue;
        // The count must match exactly: "up:1" has two parts where one is expected, and "move:3"
        // has two where three are. This also guarantees that parts[1] and parts[2] exist where
        // they are read below.
        if (parts.size() != static_cast<std::size_t>(name.arguments) + 1) return std::nullopt;
        Key key{std::string(text), name.op};
        if (name.arguments >= 1) {
            const auto a = parseNumber(parts[1]);
            if (!a) return std::nullopt;
            key.a = *a;
        }
        if (name.arguments >= 2) {
            const auto b = parseNumber(parts[2]);
            if (!b) return std::nullopt;
            key.b = *b;
        }
        return key;
    }
    return std::nullopt;
}

// An empty list is no keys; any key that does not read gives its text back as the error.
std::optional<std::vector<Key>> parseKeys(std::string_view list, std::string& bad) {
    std::vector<Key> keys;
    // Needed because split would turn an empty list into one empty part, which is not a key. An
    // empty part inside a longer list, as in "up,,down", is still refused.
    if (list.empty()) return keys;
    for (const std::string_view text : split(list, ',')) {
        auto key = parseKey(text);
        if (!key) {
            bad = std::string(text);
            return std::nullopt;
        }
        keys.push_back(std::move(*key));
    }
    return keys;
}

// Hands one key to the driver and passes its result on unchanged. The switch has no default label,
// so a compiler can warn when a KeyOp is added without a case; the return after it is not reached
// for the listed values.
NavResult press(MenuDriver& driver, const Key& key) {
    switch (key.op) {
    case KeyOp::Up: return driver.up();
    case KeyOp::Down: return driver.down();
    case KeyOp::Left: return driver.left();
    case KeyOp::Right: return driver.right();
    case KeyOp::Select: return driver.select();
    case KeyOp::Root: return driver.rootMenu();
    case KeyOp::TitleMenu: return driver.titleMenu();
    case KeyOp::End: return driver.menuEnded();
    case KeyOp::Move: return driver.pointerMove(key.a, key.b);
    case KeyOp::Click: return driver.pointerClick(key.a, key.b);
    case KeyOp::Chapter: return driver.seekChapter(key.a);
    case KeyOp::Title: return driver.seekTitle(key.a);
    // A number naming no track of the playing title changes nothing.
    case KeyOp::Audio: return driver.setAudioTrackByNumber(key.a);
    case KeyOp::Subtitle: return driver.setSubtitleTrackByNumber(key.a);
    }
    return NavResult::NothingToDo;
}

// The result is that of the step just made; all the rest is asked of the driver at this moment, so
// the call belongs directly after the step.
Json stepJson(std::string_view step, NavResult result, const MenuDriver& driver) {
    Json line;
    line["step"] = step;
    line["result"] = toInt(result);
    line["kind"] = toInt(driver.playKind());
    line["state"] = toInt(driver.navigationState());
    line["menu"] = driver.currentMenuId();
    line["button"] = driver.currentButtonId();
    line["title"] = driver.currentTitleId();
    const PlayListSlot list = driver.playList();
    // No play list gives null, while a list without items gives an empty array, so the two can be
    // told apart in the output.
    if (!list) {
        line["items"] = nullptr;
        return line;
    }
    Json items = Json::array();
    for (const PlayItem& item : *list) {
        items.push_back(Json{{"track", item.trackCode},
                             {"start_frame", item.startFrame},
                             {"end_frame", item.endFrame},
                             {"start_time", item.startTime},
                             {"end_time", item.endTime},
                             {"segment", item.segmentPosition}});
    }
    line["items"] = std::move(items);
    return line;
}

struct NavigateOptions {
    std::string file;
    std::string language;
    std::string keys;
};

int runNavigate(const NavigateOptions& options) {
    std::string bad;
    const auto keys = parseKeys(options.keys, bad);
    if (!keys) {
        std::cerr << "vexo: navigate: --keys: \"" << oneLine(bad) << "\" is not a key (docs/cli.md lists them)\n";
        return kExitUsage;
    }
    FileReader reader(options.file);
    if (!reader.ok()) return reportFailure(options.file, reader.error());

    // The driver announces default languages on the console; those texts must not mix with the JSON lines.
    StderrConsoleSink sideChannel;
    // Stays in force until the function returns. It is declared before the driver, so it is in
    // place during the load and is removed only after the driver has been destroyed.
    const ScopedConsoleSink redirect(&sideChannel);

    MenuDriver driver;
    const FileMenuLoad load = loadFileMenu(reader, driver, options.language);
    // Printed before the load is checked, so a menu that fails to load still has a line with its
    // result code.
    std::cout << stepJson("load", load.result, driver).dump() << '\n';
    if (!load.loaded()) {
        // Pushes the load line out before the error is reported, so that the two keep their order
        // when both streams go to the same place.
        std::cout.flush();
        return reportFailure(options.file, load.reason);
    }
    // The driver takes another language's menus when the file has none in the one asked for.
    const std::string chosen = utf16ToUtf8(driver.currentLanguage());
    // Compares the codes exactly, and only when a language was asked for. A difference is just a
    // notice on the standard error; the keys are then pressed in the menus that were chosen.
    if (!options.language.empty() && chosen != options.language) {
        std::cerr << "vexo: " << oneLine(options.file) << ": no menus in language \"" << oneLine(options.language)
                  << "\": the menus in \"" << oneLine(chosen) << "\" are used\n";
    }
    for (const Key& key : *keys) {
        const NavResult result = press(driver, key);
        std::cout << stepJson(key.text, result, driver).dump() << '\n';
    }
    return kExitOk;
}

}  // namespace

// As the callback runs after this function returns, it shares ownership of the options, while
// exitStatus must outlive the parse. Left out, --language is empty and asks for no particular
// language, and --keys is empty, so only the load line is printed.
void registerNavigateCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<NavigateOptions>();
    CLI::App* command = app.add_subcommand(
        "navigate", "Walk a file's menus without playing it: the play list after the load and after each key");
    command->add_option("FILE", options->file, "The file whose menus to walk")->required();
    command->add_option("--language", options->language,
                        "Preferred menu language (a LanguageMenus code such as en); else the file's default");
    command->add_option("--keys", options->keys,
                        "Comma-separated keys, in order: up, down, left, right, select, root, titlemenu, end, "
                        "move:X:Y, click:X:Y, chapter:N, title:N, audio:N, subtitle:N");
    command->callback([options, &exitStatus] { exitStatus = runNavigate(*options); });
}

}  // namespace vexo::cli
