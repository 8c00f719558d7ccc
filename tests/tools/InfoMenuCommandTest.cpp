// The menu summary of `vexo info`: the file's menu as the navigation loads it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoSample.h"
#include "ToolRunner.h"
#include "menu/MenuTags.h"
#include "support/Utf.h"

namespace vexo::tooltest {
namespace {

using Json = nlohmann::ordered_json;

// The title's own tracks by track id, and its chapters, in the order the tree holds them.
std::int32_t trackId(const Title& title, std::u16string_view trackID) {
    // The match is on the track's code, such as "01wb", but the answer is the node's object id,
    // the number the summary prints as "id". The pointer form of dynamic_cast gives null for a
    // node of another class, so such a node is passed over instead of throwing.
    for (const MenuNode* node : title.getChildrenByTagName(tags::MediaTrack)) {
        const auto* track = dynamic_cast<const MediaTrack*>(node);
        if (track != nullptr && track->getTrackID() == trackID) return track->getObjectID();
    }
    // ASSERT macros return without a value and cannot stand in a function that returns one.
    // ADD_FAILURE marks the test failed and goes on, and -1 then stands in the expected text or
    // JSON.
    ADD_FAILURE() << "the title has no track " << utf16ToUtf8(trackID);
    return -1;
}

// Callers rely on the order: entry i is taken as chapter number i + 1 and paired with the i-th
// chapter name.
std::vector<std::int32_t> chapterIds(const Title& title) {
    std::vector<std::int32_t> ids;
    for (const MenuNode* node : title.getChildrenByTagName(tags::Chapter)) ids.push_back(node->getObjectID());
    return ids;
}

// The display names, in the order the summary gives them: the title, its three chapters, its two audio
// tracks, its two subtitle tracks.
using Names = std::vector<std::string>;

// Builds the whole "menu" object by hand. Ids are looked up in the demo's own tree, so renumbering
// does not break the test, while menu names, types, button counts and track codes are written out
// here and must follow the demo. names needs eight entries: 0 is the title, 1 to 3 the chapters, 4
// and 5 the audio, 6 and 7 the subtitles; the indexing does not check this.
Json expectedMenu(const DemoFile& demo, const std::string& defaultLanguage, const std::string& language,
                  const Names& names) {
    const Title& title = demo.firstTitle();
    // Menu names are passed as literals and not taken from names, because a menu keeps its name
    // whichever language the titles and tracks are listed in.
    auto menu = [&](std::u16string_view name, const char* type, int buttons) {
        const std::int32_t id = demo.menuNamed(name).getObjectID();
        return Json{{"id", id}, {"name", utf16ToUtf8(name)}, {"type", type}, {"buttons", buttons}};
    };
    // One id fills both starting_menu and root_menu, as the demo's main menu plays both parts in
    // each language.
    auto languageMenus = [&](const char* code, std::u16string_view main, std::u16string_view chapters) {
        const std::int32_t start = demo.menuNamed(main).getObjectID();
        return Json{{"code", code},
                    {"starting_menu", start},
                    {"root_menu", start},
                    {"menus", {menu(main, "title", 3), menu(chapters, "chapter", 4)}}};
    };
    const std::vector<std::int32_t> chapters = chapterIds(title);
    EXPECT_EQ(chapters.size(), 3u);
    Json chapterList = Json::array();
    // The count above is expected, not asserted, so the loop still runs when it is wrong. The cap
    // at 3 keeps names[1 + i] among the chapters: a fourth would take names[4], the first audio
    // track's name.
    for (std::size_t i = 0; i < chapters.size() && i < 3; ++i) {
        chapterList.push_back(Json{{"number", i + 1}, {"id", chapters[i]}, {"name", names[1 + i]}});
    }
    // number counts from 1 within its kind, so the subtitles start again at 1. trackLanguage is
    // the track's own language and stays the same when the names are shown in French.
    auto track = [&](int number, std::u16string_view code, const std::string& name, const char* trackLanguage) {
        return Json{{"number", number},
                    {"id", trackId(title, code)},
                    {"code", utf16ToUtf8(code)},
                    {"name", name},
                    {"language", trackLanguage}};
    };
    // The order of the keys here matters, since ordered_json keeps it and the caller compares the
    // dumped text as well. A braced list becomes an object when each element is a pair that starts
    // with a string, and an array otherwise, which is why the lists of Json objects come out as
    // arrays.
    return Json{
        {"version", 1},
        {"default_language", defaultLanguage},
        {"language", language},
        {"languages",
         {languageMenus("en", u"Main menu", u"Chapters"), languageMenus("fr", u"Menu principal", u"Chapitres")}},
        {"titles",
         {Json{{"number", 1},
               {"id", title.getObjectID()},
               {"name", names[0]},
               {"chapters", chapterList},
               {"audio", {track(1, u"01wb", names[4], "en"), track(2, u"02wb", names[5], "en")}},
               {"subtitles", {track(1, u"03sb", names[6], "en"), track(2, u"04sb", names[7], "fr")}}}}}};
}

// One way to author the demo and the summary it must give. edit changes the description before the
// file is made, treeEdit changes the menu tree in the finished file, and either may be empty.
struct LanguageCase {
    const char* name;
    DescriptionEdit edit;
    std::function<void(VexoMediaManager&)> treeEdit;  // for what a description cannot say
    std::string defaultLanguage;
    std::string language;  // of the menus the navigation chose
    Names names;
};

TEST(InfoMenuCommand, JsonListsLanguagesMenusTitlesChaptersAndTracksNamedInTheMenusLanguage) {
    const Names english = {"The feature",           "Opening", "The middle", "The end", "English",
                           "Director's commentary", "English", "French"};
    const Names french = {"Le film", "Ouverture",    "Le milieu",
                          "La fin",  "Anglais",      "Commentaire du r\u00e9alisateur",
                          "Anglais", "Fran\u00e7ais"};
    // Entry 3 is the third chapter, 1 + 2, the same one whose French name the third case erases as
    // chapters[2].
    Names frenchWithFallback = french;
    frenchWithFallback[3] = "The end";  // no French name: the first translation

    // defaultLanguage and language are apart because of the last case: the file goes on reporting
    // "de" as its default, while the menus chosen, and so the names, are English.
    const std::vector<LanguageCase> cases = {
        {"the demo as it stands: English menus", {}, {}, "en", "en", english},
        {"French as the default language",
         [](nlohmann::ordered_json& d) { d["default_language"] = "fr"; },
         {},
         "fr",
         "fr",
         french},
        {"a name without a translation in the menus' language falls back to the first one",
         [](nlohmann::ordered_json& d) {
             // French must be the menus' language here for the fallback to show. With English
             // menus the English name would be picked anyway.
             d["default_language"] = "fr";
             d["titles"][0]["chapters"][2]["names"].erase("fr");
         },
         {},
         "fr",
         "fr",
         frenchWithFallback},
        {"a default language without menus of its own: the first menus",
         {},
         [](VexoMediaManager& tree) { tree.setDefaultLanguage(u"de"); },
         "de",
         "en",
         english},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DemoFile demo = authorDemo(dir, c.edit);
        // This has to come before the tool runs and before expectedMenu reads the tree, so that
        // both see the edited menu.
        if (c.treeEdit) demo.rewriteMenu(c.treeEdit);
        const ToolResult r = runVexo({"info", demo.path, "--json"});
        // Asserted, because the output of a failed run need not be JSON and parsing it would
        // throw.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Json report = Json::parse(r.out);
        const Json expected = expectedMenu(demo, c.defaultLanguage, c.language, c.names);
        EXPECT_EQ(report["menu"], expected);
        // The keys come in the documented order.
        EXPECT_EQ(report["menu"].dump(), expected.dump());
    }
}

TEST(InfoMenuCommand, TextFormListsTheSummaryAfterTheSegments) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    const ToolResult r = runVexo({"info", demo.path});
    ASSERT_EQ(r.status, 0) << r.err;
    const Title& title = demo.firstTitle();
    const std::vector<std::int32_t> chapters = chapterIds(title);
    ASSERT_EQ(chapters.size(), 3u);
    // The ids are looked up as in the JSON test; the rest of the text is fixed, down to spaces and
    // line ends.
    auto id = [&](std::u16string_view menu) { return std::to_string(demo.menuNamed(menu).getObjectID()); };
    auto track = [&](std::u16string_view code) { return std::to_string(trackId(title, code)); };
    const std::string expected =
        "menu version 1, default language \"en\", menus in \"en\"\n"
        "  language \"en\": starting menu " +
        id(u"Main menu") + ", root menu " + id(u"Main menu") +
        "\n"
        "    menu " +
        id(u"Main menu") +
        " \"Main menu\", type \"title\", 3 buttons\n"
        "    menu " +
        id(u"Chapters") +
        " \"Chapters\", type \"chapter\", 4 buttons\n"
        "  language \"fr\": starting menu " +
        id(u"Menu principal") + ", root menu " + id(u"Menu principal") +
        "\n"
        "    menu " +
        id(u"Menu principal") +
        " \"Menu principal\", type \"title\", 3 buttons\n"
        "    menu " +
        id(u"Chapitres") +
        " \"Chapitres\", type \"chapter\", 4 buttons\n"
        "  title 1 (id " +
        std::to_string(title.getObjectID()) +
        ") \"The feature\"\n"
        "    chapter 1 (id " +
        std::to_string(chapters[0]) +
        ") \"Opening\"\n"
        "    chapter 2 (id " +
        std::to_string(chapters[1]) +
        ") \"The middle\"\n"
        "    chapter 3 (id " +
        std::to_string(chapters[2]) +
        ") \"The end\"\n"
        "    audio 1 (id " +
        track(u"01wb") +
        ") \"English\", track 01wb, language en\n"
        "    audio 2 (id " +
        track(u"02wb") +
        ") \"Director's commentary\", track 02wb, language en\n"
        "    subtitle 1 (id " +
        track(u"03sb") +
        ") \"English\", track 03sb, language en\n"
        "    subtitle 2 (id " +
        track(u"04sb") + ") \"French\", track 04sb, language fr\n";
    // The comparison runs from the first "menu version" to the end of the output, so text printed
    // after the summary fails the test, while the segment list before it is not compared.
    const std::size_t at = r.out.find("menu version");
    // Without this stop, substr would throw on npos when there is no summary at all.
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at), expected);
}

// A way to damage an authored demo, and the reason the tool must then give. The reason is compared
// in the text form; the JSON form is checked for a null menu.
struct UnusableMenu {
    const char* name;
    std::function<void(DemoFile&)> spoil;
    std::string reason;  // in the text form's "menu: none (...)" line
};

TEST(InfoMenuCommand, AFileWhoseMenuDoesNotLoadHasNoMenuAndStillExits0) {
    // The first case overwrites the four bytes just before the menu chunk, where the list's type
    // "VMNU" stands, so the second segment no longer has a list of that type.
    const std::vector<UnusableMenu> cases = {
        {"no menu list", [](DemoFile& f) { f.patch(f.menuChunkPosition - 4, std::as_bytes(std::span("VMNX", 4))); },
         "no menu: the second segment has no menu list (\"VMNU\")"},
        {"a menu chunk of a newer version",
         [](DemoFile& f) {
             // The number 2 in four bytes, lowest byte first. It is one above the supported
             // version 1, and both numbers come back in the message.
             const std::byte two[4] = {std::byte{2}, std::byte{0}, std::byte{0}, std::byte{0}};
             f.patch(f.menuChunkPosition + 19, two);
         },
         "the menu does not load: navigation result 8 (the menu chunk's version is not supported): The menu "
         "version: 2 exceeds the currently supported version: 1"},
        {"a starting menu that names no menu",
         [](DemoFile& f) {
             // This file is well formed but points to a menu id the tree does not hold, so loading
             // fails in the navigation and not in the parsing of the chunk.
             f.rewriteMenu([](VexoMediaManager& tree) {
                 for (LanguageMenus* menus : tree.getLanguageMenus()) menus->setStartingMenuID(9999);
             });
         },
         "the menu does not load: navigation result 1 (the menu chunk does not parse, a menu id names no menu, "
         "or no menu is shown)"},
    };
    for (const UnusableMenu& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DemoFile demo = authorDemo(dir);
        c.spoil(demo);
        const ToolResult json = runVexo({"info", demo.path, "--json"});
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(json.err, "");
        EXPECT_EQ(Json::parse(json.out)["menu"], nullptr);

        const ToolResult text = runVexo({"info", demo.path});
        EXPECT_EQ(text.status, 0);
        // The newline in front makes the match begin at the start of a line, and comparing the
        // tail of the output makes it the last line.
        const std::string line = "\nmenu: none (" + c.reason + ")\n";
        // Guards the subtraction below: with output shorter than the line, the unsigned difference
        // would wrap and substr would throw.
        ASSERT_GE(text.out.size(), line.size());
        EXPECT_EQ(text.out.substr(text.out.size() - line.size()), line) << text.out;
    }
}

}  // namespace
}  // namespace vexo::tooltest
