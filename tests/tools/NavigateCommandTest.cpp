/*
 * Runs the navigate command on freshly written files and compares the JSON lines it prints, one
 * for the load and one for each key, with lines built here. item and step build the expected
 * objects, Demo supplies the IDs and segment numbers they need from the file just authored, and
 * jsonLines and joined convert between text and objects. The first tests walk a working menu; the
 * later ones spoil the menu, leave it out or pass keys that do not parse, and check the exit
 * status, the standard error and the number of lines. Each test works in its own temporary
 * directory, so none depends on another's files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoSample.h"
#include "MenuFiles.h"
#include "ToolRunner.h"
#include "menu/MenuChunkUtility.h"
#include "menu/MenuTags.h"

namespace vexo::tooltest {
namespace {

using Json = nlohmann::ordered_json;

// One object per line of output; empty output gives an empty vector. Json::parse throws on a blank
// or cut-off line, which fails the calling test. A missing newline after the last line goes
// unnoticed here, so tests that care compare the raw text instead.
std::vector<Json> jsonLines(const std::string& out) {
    std::vector<Json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
}

// A stretch to play from one track. Both ranges are in every item: video and subtitle items carry
// frames with both times at 0.0, audio items carry seconds with frames 0 to -1. The end frame is
// exclusive, so one highlight picture k is the range k to k + 1.
Json item(const char* track, int start, int end, double startTime, double endTime, std::uint64_t segment) {
    return Json{{"track", track},          {"start_frame", start}, {"end_frame", end},
                {"start_time", startTime}, {"end_time", endTime},  {"segment", segment}};
}

// The keys are inserted in the order the tool prints them, and ordered_json keeps that order, so
// changing it here breaks the tests that compare dumped text. In these tests kind 1 comes with a
// whole menu, 3 with a highlight alone, 2 with a menu started over and 0 with a playing title.
// Passing nullptr as items gives a JSON null, which is not the same as an empty array.
Json step(const std::string& text, int result, int kind, int state, std::int32_t menu, std::int32_t button,
          std::int32_t title, Json items) {
    return Json{{"step", text}, {"result", result}, {"kind", kind},   {"state", state},
                {"menu", menu}, {"button", button}, {"title", title}, {"items", std::move(items)}};
}

// What the demo plays: each menu's background and the k-th button's highlight in its menu segment's
// subtitle stream (the French main menu's highlights follow the English ones), and the feature's chapters.
struct Demo {
    explicit Demo(const TempDir& dir, const DescriptionEdit& edit = {}) : file(authorDemo(dir, edit)) {}

    // IDs are looked up by name in the authored file, so the expected lines still hold when the
    // menu's objects are numbered differently.
    [[nodiscard]] std::int32_t menu(std::u16string_view name) const { return file.menuNamed(name).getObjectID(); }
    [[nodiscard]] std::int32_t button(std::u16string_view text) const { return file.buttonNamed(text).getObjectID(); }
    // Expected in a step's title field once the title has played; until then the field is -1.
    [[nodiscard]] std::int32_t title() const { return file.firstTitle().getObjectID(); }

    // The whole main menu as it is shown on entry: 50 background frames, two seconds of sound and
    // one highlight picture. The highlight index counts through both languages, so 0 is the
    // English Play and 3 is the French Lecture.
    [[nodiscard]] Json mainMenu(int highlight) const {
        const std::uint64_t at = file.segmentOf("menu-main");
        return {item("00dc", 0, 50, 0.0, 0.0, at), item("01wb", 0, -1, 0.0, 2.0, at),
                item("02sb", highlight, highlight + 1, 0.0, 0.0, at)};
    }
    // A key that only moves the highlight lists the new picture alone; the background and sound
    // are not listed again.
    [[nodiscard]] Json highlightOfMain(int highlight) const {
        // Json::array: a one-element brace list is an array to gcc and a copy to clang.
        return Json::array({item("02sb", highlight, highlight + 1, 0.0, 0.0, file.segmentOf("menu-main"))});
    }
    // This menu has no audio stream, so its highlights are in track 01, where the main menu has
    // them in 02.
    [[nodiscard]] Json chapterMenu(int highlight) const {
        const std::uint64_t at = file.segmentOf("menu-chapters");
        return {item("00dc", 0, 50, 0.0, 0.0, at), item("01sb", highlight, highlight + 1, 0.0, 0.0, at)};
    }
    [[nodiscard]] Json highlightOfChapters(int highlight) const {
        return Json::array({item("01sb", highlight, highlight + 1, 0.0, 0.0, file.segmentOf("menu-chapters"))});
    }
    // The feature, or one of its chapters (frames 0, 75, 150 to 250; seconds 0, 3, 6 to 10).
    [[nodiscard]] Json video(int from, int to) const { return item("00dc", from, to, 0.0, 0.0, feature()); }
    // Times are in seconds and match the video's frames at 25 a second: the second chapter is
    // frames 75 to 150 and 3.0 to 6.0 here.
    [[nodiscard]] Json audio(const char* track, double from, double to) const {
        return item(track, 0, -1, from, to, feature());
    }
    // The range counts subtitle entries, not video frames: 0 to 3 goes with the whole title of 250
    // frames.
    [[nodiscard]] Json subtitle(const char* track, int from, int to) const {
        return item(track, from, to, 0.0, 0.0, feature());
    }
    [[nodiscard]] std::uint64_t feature() const { return file.segmentOf("feature"); }

    DemoFile file;
};

// Puts the expected lines in the tool's own form, compact JSON with a newline after each, so that
// a comparison also covers spacing and the final newline.
std::string joined(const std::vector<Json>& lines) {
    std::string text;
    for (const Json& line : lines) text += line.dump() + "\n";
    return text;
}

// Follows one session through every change of screen. The title field stays -1 until the second
// select plays the chapter, and keeps the title's ID after root has gone back to the menu. In the
// same way the playing chapter's line still names the menu and button it was started from.
TEST(NavigateCommand, WalksFromTheMainMenuThroughTheChapterMenuToAChapterAndBackToTheRoot) {
    TempDir dir;
    const Demo demo(dir);
    const ToolResult r = runVexo({"navigate", demo.file.path, "--keys", "down,select,down,select,root"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::int32_t main = demo.menu(u"Main menu");
    const std::int32_t chapters = demo.menu(u"Chapters");
    const std::int32_t title = demo.title();
    const std::vector<Json> expected = {
        step("load", 0, 1, 1, main, demo.button(u"Play"), -1, demo.mainMenu(0)),
        step("down", 0, 3, 1, main, demo.button(u"Chapters"), -1, demo.highlightOfMain(1)),
        step("select", 0, 1, 1, chapters, demo.button(u"Opening"), -1, demo.chapterMenu(0)),
        step("down", 0, 3, 1, chapters, demo.button(u"The middle"), -1, demo.highlightOfChapters(1)),
        // The main menu's entry action chose the first audio track and no subtitles.
        step("select", 0, 0, 0, chapters, demo.button(u"The middle"), title,
             {demo.video(75, 150), demo.audio("01wb", 3.0, 6.0)}),
        step("root", 0, 1, 1, main, demo.button(u"Play"), title, demo.mainMenu(0)),
    };
    // Whole lines, so that the keys' order is pinned too.
    EXPECT_EQ(r.out, joined(expected));
}

// One run of the tool. results holds one more entry than there are keys, because the load prints a
// line too: "down,end" needs three, and empty keys need one. last builds the expected final line
// from the demo, since the IDs are known only after authoring.
struct KeyCase {
    const char* name;
    std::vector<std::string> options;  // before --keys
    std::string keys;
    std::vector<int> results;  // of the load and of every key
    std::function<Json(const Demo&)> last;
};

// Each case is a separate run that starts again from the load, so an audio or subtitle choice made
// in one case cannot reach the next. Only the last line is compared in full; the lines before it
// are checked by their result alone.
TEST(NavigateCommand, EveryKindOfKeyReachesTheNavigation) {
    TempDir dir;
    const Demo demo(dir);
    const std::vector<KeyCase> cases = {
        {"up from the first button goes round to the last",
         {},
         "up",
         {0, 0},
         [](const Demo& d) {
             // The main menu has three buttons, so going up from index 0 lands on index 2.
             return step("up", 0, 3, 1, d.menu(u"Main menu"), d.button(u"Play with commentary"), -1,
                         d.highlightOfMain(2));
         }},
        {"left without a left action does nothing",
         {},
         "left",
         {0, 5},
         [](const Demo& d) { return step("left", 5, 1, 1, d.menu(u"Main menu"), d.button(u"Play"), -1, nullptr); }},
        {"a pointer move highlights the button under it",
         {},
         "move:300:270",
         {0, 0},
         [](const Demo& d) {
             return step("move:300:270", 0, 3, 1, d.menu(u"Main menu"), d.button(u"Chapters"), -1,
                         d.highlightOfMain(1));
         }},
        {"a rectangle's right and bottom edges belong to it",
         {},
         "move:480:304",
         {0, 0},
         [](const Demo& d) {
             // The point lies exactly on the corner and still counts as inside. A hit test that
             // left out the right or bottom edge would give result 5, as for a point outside every
             // button.
             return step("move:480:304", 0, 3, 1, d.menu(u"Main menu"), d.button(u"Chapters"), -1,
                         d.highlightOfMain(1));
         }},
        {"a pointer move outside every button does nothing",
         {},
         "move:10:10",
         {0, 5},
         [](const Demo& d) {
             return step("move:10:10", 5, 1, 1, d.menu(u"Main menu"), d.button(u"Play"), -1, nullptr);
         }},
        {"a click performs the action of the button under it",
         {},
         "click:300:270",
         {0, 0},
         [](const Demo& d) {
             // The same point as in the first pointer move. There it only highlights Chapters; a
             // click also runs the button's action, so the chapter menu opens on its first button.
             return step("click:300:270", 0, 1, 1, d.menu(u"Chapters"), d.button(u"Opening"), -1, d.chapterMenu(0));
         }},
        {"the end of the menu's media starts it over with the same highlight",
         {},
         "down,end",
         {0, 0, 0},
         [](const Demo& d) {
             // Highlight 1 survives the restart, and the background and sound are listed again.
             // Entering the menu anew would put the highlight back on Play.
             return step("end", 0, 2, 1, d.menu(u"Main menu"), d.button(u"Chapters"), -1, d.mainMenu(1));
         }},
        {"the title menu key from the chapter menu",
         {},
         "down,select,titlemenu",
         {0, 0, 0, 0},
         [](const Demo& d) {
             // The menu is entered afresh: Play is highlighted, not the Chapters button it was
             // left from.
             return step("titlemenu", 0, 1, 1, d.menu(u"Main menu"), d.button(u"Play"), -1, d.mainMenu(0));
         }},
        {"a title jump plays the whole title",
         {},
         "title:1",
         {0, 0},
         [](const Demo& d) {
             return step("title:1", 0, 0, 0, d.menu(u"Main menu"), d.button(u"Play"), d.title(),
                         {d.video(0, 250), d.audio("01wb", 0.0, 10.0)});
         }},
        {"a title number past the last names nothing",
         {},
         "title:2",
         {0, -1},
         [](const Demo& d) { return step("title:2", -1, 1, 1, d.menu(u"Main menu"), d.button(u"Play"), -1, nullptr); }},
        {"a chapter jump in the playing title",
         {},
         "title:1,chapter:3",
         {0, 0, 0},
         [](const Demo& d) {
             return step("chapter:3", 0, 0, 0, d.menu(u"Main menu"), d.button(u"Play"), d.title(),
                         {d.video(150, 250), d.audio("01wb", 6.0, 10.0)});
         }},
        {"a chapter number past the last names nothing",
         {},
         "title:1,chapter:4",
         {0, 0, -1},
         [](const Demo& d) {
             return step("chapter:4", -1, 0, 0, d.menu(u"Main menu"), d.button(u"Play"), d.title(), nullptr);
         }},
        {"a chapter jump needs a playing title",
         {},
         "chapter:1",
         {0, -1},
         [](const Demo& d) {
             return step("chapter:1", -1, 1, 1, d.menu(u"Main menu"), d.button(u"Play"), -1, nullptr);
         }},
        {"an audio choice plays from the title's next start",
         {},
         "title:1,audio:2,title:1",
         {0, 0, 0, 0},
         [](const Demo& d) {
             // The choice is made while the title plays, and the second title:1 shows its effect:
             // track 02wb in place of 01wb.
             return step("title:1", 0, 0, 0, d.menu(u"Main menu"), d.button(u"Play"), d.title(),
                         {d.video(0, 250), d.audio("02wb", 0.0, 10.0)});
         }},
        {"an audio number naming no track changes nothing",
         {},
         "title:1,audio:3,title:1",
         {0, 0, 7, 0},
         [](const Demo& d) {
             // The title has two audio tracks, so number 3 gets result 7, and the next start still
             // uses the first one.
             return step("title:1", 0, 0, 0, d.menu(u"Main menu"), d.button(u"Play"), d.title(),
                         {d.video(0, 250), d.audio("01wb", 0.0, 10.0)});
         }},
        {"an audio choice needs a playing title",
         {},
         "audio:2",
         {0, -1},
         [](const Demo& d) {
             return step("audio:2", -1, 1, 1, d.menu(u"Main menu"), d.button(u"Play"), -1, d.mainMenu(0));
         }},
        {"a subtitle choice plays from the title's next start",
         {},
         "title:1,subtitle:2,title:1",
         {0, 0, 0, 0},
         [](const Demo& d) {
             // Without a choice no subtitle item is listed at all. Subtitle 2 is track 04 because
             // the subtitle streams come after the video and the two audio streams.
             return step("title:1", 0, 0, 0, d.menu(u"Main menu"), d.button(u"Play"), d.title(),
                         {d.video(0, 250), d.audio("01wb", 0.0, 10.0), d.subtitle("04sb", 0, 3)});
         }},
        {"a subtitle number naming no track changes nothing",
         {},
         "title:1,subtitle:0,title:1",
         {0, 0, 7, 0},
         [](const Demo& d) {
             // Numbers start at 1, so 0 names no track and does not switch subtitles off or on.
             return step("title:1", 0, 0, 0, d.menu(u"Main menu"), d.button(u"Play"), d.title(),
                         {d.video(0, 250), d.audio("01wb", 0.0, 10.0)});
         }},
        {"a button whose action chooses the audio, then plays",
         {},
         "up,select",
         {0, 0, 0},
         [](const Demo& d) {
             // Up wraps round to the third button, whose action picks the second audio track
             // before the title starts, so the choice already holds for this playback.
             return step("select", 0, 0, 0, d.menu(u"Main menu"), d.button(u"Play with commentary"), d.title(),
                         {d.video(0, 250), d.audio("02wb", 0.0, 10.0)});
         }},
        {"the end of a title shows the title menu",
         {},
         "select,end",
         {0, 0, 0},
         [](const Demo& d) {
             // The menu comes back with Play highlighted, while the title field keeps the ID of
             // the title that ended.
             return step("end", 0, 1, 1, d.menu(u"Main menu"), d.button(u"Play"), d.title(), d.mainMenu(0));
         }},
        {"the preferred language's menus, with their entry action's choices",
         {"--language", "fr"},
         "title:1",
         {0, 0},
         [](const Demo& d) {
             // No subtitle key is pressed: the French main menu's entry action has already chosen
             // the second subtitle track. The English menu's action leaves subtitles out.
             return step("title:1", 0, 0, 0, d.menu(u"Menu principal"), d.button(u"Lecture"), d.title(),
                         {d.video(0, 250), d.audio("01wb", 0.0, 10.0), d.subtitle("04sb", 0, 3)});
         }},
        {"a preferred language the file lacks falls back to its default",
         {"--language", "de"},
         "",
         {0},
         [](const Demo& d) {
             return step("load", 0, 1, 1, d.menu(u"Main menu"), d.button(u"Play"), -1, d.mainMenu(0));
         }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"navigate", demo.file.path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // --keys is passed even when the string is empty; that run prints the load's line and
        // nothing else.
        args.insert(args.end(), {"--keys", c.keys});
        const ToolResult r = runVexo(args);
        // A key that is refused or does nothing shows up in its line's result only. The run still
        // ends with status 0, even for results such as -1, 5 or 7.
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Json> lines = jsonLines(r.out);
        // This must stop the test on a mismatch, since the loop below indexes results by line
        // number.
        ASSERT_EQ(lines.size(), c.results.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]["result"], c.results[i]) << r.out;
        EXPECT_EQ(lines.back(), c.last(demo)) << r.out;
    }
}

// The French main menu's highlights follow the English ones in the shared menu segment.
TEST(NavigateCommand, FrenchMenusHighlightTheirOwnSections) {
    TempDir dir;
    const Demo demo(dir);
    const ToolResult r = runVexo({"navigate", demo.file.path, "--language", "fr", "--keys", "down"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // Lecture is the first button of its menu but the fourth highlight picture, after the three
    // English ones. An index counted per menu would show the English Play highlight here.
    EXPECT_EQ(lines[0],
              step("load", 0, 1, 1, demo.menu(u"Menu principal"), demo.button(u"Lecture"), -1, demo.mainMenu(3)));
    EXPECT_EQ(lines[1], step("down", 0, 3, 1, demo.menu(u"Menu principal"), demo.button(u"Chapitres"), -1,
                             demo.highlightOfMain(4)));
}

// Writes the value least significant byte first, the byte order of RIFF files, whatever the order
// of the machine running the test.
void putU32(DemoFile& file, std::uint64_t position, std::uint32_t value) {
    const std::byte bytes[4] = {std::byte(value & 0xFF), std::byte((value >> 8) & 0xFF),
                                std::byte((value >> 16) & 0xFF), std::byte(value >> 24)};
    file.patch(position, bytes);
}

// One way to make the demo's menu unusable. spoil runs after authoring and changes the file on
// disk, and result is what the load's line must then carry.
struct BrokenMenu {
    const char* name;
    std::function<void(DemoFile&)> spoil;
    int result;
    std::string reasonStart;  // what the standard error says after "vexo: FILE: "
};

TEST(NavigateCommand, AMenuThatCannotBeUsedGivesTheNavigationResultAndStatus1) {
    const std::vector<BrokenMenu> cases = {
        {"no menu list in the second segment",
         [](DemoFile& f) { f.patch(f.menuChunkPosition - 4, std::as_bytes(std::span("VMNX", 4))); }, 1,
         "no menu: the second segment has no menu list (\"VMNU\")"},
        {"a menu chunk whose size reaches past the end of the file",
         [](DemoFile& f) { putU32(f, f.menuChunkPosition + 4, 0x7FFFFFF0); }, 1, "no menu: the menu chunk at offset"},
        {"a file cut inside its menu chunk",
         [](DemoFile& f) {
             // Keeps the chunk's header and a little of its content, so the size field is intact
             // but promises more bytes than the file has.
             f.authored.bytes.resize(f.menuChunkPosition + 100);
             writeBytes(f.path, f.authored.bytes);
         },
         1, "no menu: the menu chunk at offset"},
        {"a menu chunk that is not a menu",
         [](DemoFile& f) { f.patch(f.menuChunkPosition, std::as_bytes(std::span("XENU", 4))); }, 1,
         "the menu does not load: navigation result 1 ("},
        {"a menu chunk of a newer version", [](DemoFile& f) { putU32(f, f.menuChunkPosition + 8 + 8 + 3, 2); }, 8,
         "the menu does not load: navigation result 8 (the menu chunk's version is not supported): The menu "
         "version: 2 exceeds the currently supported version: 1"},
        {"a starting menu that names no menu",
         [](DemoFile& f) {
             f.rewriteMenu([](VexoMediaManager& tree) {
                 for (LanguageMenus* menus : tree.getLanguageMenus()) menus->setStartingMenuID(9999);
             });
         },
         1, "the menu does not load: navigation result 1 ("},
        {"a starting menu whose background names no track",
         [](DemoFile& f) {
             f.rewriteMenu([&f](VexoMediaManager& tree) {
                 auto* menu = dynamic_cast<VexoMediaMenu*>(tree.findById(f.menuNamed(u"Main menu").getObjectID()));
                 // ASSERT_NE returns from this lambda only. It prevents the null dereference
                 // below, while the test itself goes on to run the tool.
                 ASSERT_NE(menu, nullptr);
                 menu->setBackgroundVideoID(9999);
             });
         },
         3, "the menu does not load: navigation result 3 ("},
    };
    for (const BrokenMenu& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Authored anew for every case, because spoil changes the file for good.
        DemoFile file = authorDemo(dir);
        c.spoil(file);
        const ToolResult r = runVexo({"navigate", file.path, "--keys", "down,select"});
        EXPECT_EQ(r.status, 1);
        // The load's line only: the keys are not pressed on a menu that did not load.
        const std::vector<Json> lines = jsonLines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(lines[0]["step"], "load");
        EXPECT_EQ(lines[0]["result"], c.result);
        EXPECT_EQ(lines[0]["items"], nullptr);
        const std::string prefix = "vexo: " + file.path + ": " + c.reasonStart;
        EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << r.err;
        // The first newline must be the last character, so the message is exactly one line. On
        // empty text both sides would be npos and agree; the prefix check above is what catches
        // that.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// A file without a menu still gets a load line, with state 2 and no menu, button or title, but the
// select key gets none. A file that cannot be opened prints nothing on standard output.
TEST(NavigateCommand, AFileWithoutAMenuLeavesTheNavigationUntouched) {
    TempDir dir;
    writeBytes(dir.file("plain.avi"), fileWithMenuChunk({}, false).file.bytes());
    const ToolResult r = runVexo({"navigate", dir.file("plain.avi"), "--keys", "select"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, step("load", 1, 0, 2, 0, -1, -1, nullptr).dump() + "\n");
    EXPECT_EQ(r.err, "vexo: " + dir.file("plain.avi") + ": no menu: the second segment has no menu list (\"VMNU\")\n");

    const ToolResult missing = runVexo({"navigate", dir.file("missing.avi")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    // Only the start of the message is checked; the reason after the path is left open.
    EXPECT_NE(missing.err.find("vexo: " + dir.file("missing.avi") + ": "), std::string::npos) << missing.err;
}

// Bytes of the menu chunk spoilt one at a time, at a stride, to all ones and to zero in turn: the tool
// reports or walks, and never crashes. (The chunk reader's own fuzz target goes deeper.)
TEST(NavigateCommand, SpoiltMenuBytesNeverCrashTheTool) {
    TempDir dir;
    const DemoFile pristine = authorDemo(dir);
    const std::size_t chunkSize = MenuChunkUtility::writeMenu(pristine.tree()).size();
    const std::string keys = "down,select,down,select,root,end,title:1,chapter:2,audio:2,end,up,select";
    // The load's line and one for each of the twelve keys above; change both together.
    const std::size_t steps = 13;
    const std::string path = dir.file("spoilt.avi");
    int loaded = 0;
    int refused = 0;
    for (std::size_t offset = 0, n = 0; offset < chunkSize; offset += 61, ++n) {
        // Offset 0 becomes 0xFF, 61 becomes 0x00, 122 becomes 0xFF and so on. Each run starts from
        // a new copy of the unspoilt bytes, so one byte at most differs.
        const std::byte value = n % 2 == 0 ? std::byte{0xFF} : std::byte{0x00};
        SCOPED_TRACE("offset " + std::to_string(offset) + " value " + std::to_string(int(value)));
        std::vector<std::byte> bytes = pristine.authored.bytes;
        bytes[pristine.menuChunkPosition + offset] = value;
        writeBytes(path, bytes);
        const ToolResult r = runVexo({"navigate", path, "--keys", keys});
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        (r.status == 0 ? loaded : refused) += 1;
        const std::vector<Json> lines = jsonLines(r.out);
        // A menu that loads must give a line for every key, even where a spoilt action makes the
        // key fail; one that does not load gives the load's line alone.
        ASSERT_EQ(lines.size(), r.status == 0 ? steps : 1u) << r.out;
        EXPECT_EQ(r.err.empty(), r.status == 0) << r.err;
        // Every line has all eight keys of step, whatever the result.
        for (const Json& line : lines) EXPECT_EQ(line.size(), 8u) << line.dump();
    }
    // Both outcomes were reached, so the sweep covered more than one path.
    EXPECT_GT(loaded, 0);
    // Offset 0 alone should be enough for this: it hits the chunk's type, and a chunk of another
    // type is refused above.
    EXPECT_GT(refused, 0);
}

// The whole key list is read before anything is printed, so one bad key, even after good ones as
// in "select,", leaves standard output without a load line. The list covers an unknown name, too
// few and too many numbers, a missing or non-numeric number, empty entries, capitals, and a number
// too large for 32 bits.
TEST(NavigateCommand, KeysThatDoNotReadAreAUsageError) {
    TempDir dir;
    const DemoFile file = authorDemo(dir);
    for (const char* keys :
         {"jump", "move:1", "click:1:2:3", "chapter:x", "title:", "up,,down", "select,", "UP", "audio:99999999999"}) {
        SCOPED_TRACE(keys);
        const ToolResult r = runVexo({"navigate", file.path, "--keys", keys});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("is not a key"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vexo::tooltest
