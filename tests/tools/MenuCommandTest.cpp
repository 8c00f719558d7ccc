/*
 * Runs the `menu` command on small files written to a temporary directory and compares its exit
 * status, output and error text with exact expectations. A hand-built menu tree goes through the
 * file writer, then the command reads it back and prints it as JSON or as indented text. The JSON
 * is checked twice: against a literal document for the small tree, and against a second dump built
 * by a visitor for a richer one. The last test feeds the command files it must refuse, and expects
 * one line of error text and no output.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "MenuFiles.h"
#include "ToolRunner.h"
#include "menu/MenuTags.h"
#include "menu/MenuTestSupport.h"
#include "menu/MenuVisitor.h"

namespace vexo::tooltest {
namespace {

using Json = nlohmann::ordered_json;
using test::add;

// Builds the tree whose printed form two tests spell out field by field, so a change here must be
// repeated in both. The IDs refer to each other: the language's starting menu is 10, that menu
// starts at item 20, and its background audio is track 52. Fields left unset are on purpose too,
// since their defaults (-1, 0 or an empty string) appear in the expected output.
std::unique_ptr<VexoMediaManager> smallTree() {
    auto root = std::make_unique<VexoMediaManager>();
    root->setObjectID(1);
    root->setStartingMenuID(10);
    root->setDefaultLanguage(u"en");
    auto& languages = add<LanguageMenus>(*root, 2);
    languages.setLanguageCode(u"en");
    languages.setStartingMenuID(10);
    auto& menu = add<VexoMediaMenu>(languages, 10);
    menu.setBackgroundAudioID(52);
    menu.setStartingMenuItemID(20);
    // A letter outside ASCII shows that names are converted from UTF-16 to UTF-8 on output.
    menu.setMenuName(u"Haupt\u00fcbersicht");
    menu.setMenuType(u"title");
    auto& button = add<ButtonMenu>(menu, 20);
    button.setText(u"Play \"now\"");
    auto& tracks = add<MenuTracks>(add<Media>(*root, 3), 40);
    auto& audio = add<MediaTrack>(tracks, 52);
    audio.setMediaSourceID(50);
    audio.setTrackID(u"01wb");
    // 1.5 and 3.25 have exact binary forms, so their printed digits do not depend on rounding.
    audio.setStartTime(1.5);
    audio.setEndTime(3.25);
    audio.setType(u"audio");
    return root;
}

class MenuCommand : public ::testing::Test {
protected:
    // Returns the path to hand to the command. A test that needs several files at once must pass
    // different names, because the default is the same on each call.
    std::string write(const MenuTestFile& f, const std::string& name = "menu.avi") {
        const std::string path = dir_.file(name);
        writeBytes(path, f.file.bytes());
        return path;
    }
    // GoogleTest makes a new fixture object for each test, so files of one test are not seen by
    // another.
    TempDir dir_;
};

TEST_F(MenuCommand, JsonHoldsEveryNodeWithEveryField) {
    // The temporary tree lives until the end of this statement, long enough for the file to be
    // built from it.
    const std::string path = write(fileWithMenu(*smallTree()));
    const ToolResult r = runVexo({"menu", path, "--json"});
    // Stops the test here on failure, so that the parse below is not given the output of a failed
    // run.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Children are written as Json::array() because an empty braced list would not become an
    // array.
    const Json button = {{"tag", "ButtonMenu"},    {"objectID", 20},           {"OverlayID", -1},  {"SelectAction", -1},
                         {"Text", "Play \"now\""}, {"UpAction", -1},           {"downAction", -1}, {"LeftAction", -1},
                         {"RightAction", -1},      {"children", Json::array()}};
    const Json menu = {{"tag", "VexoMediaMenu"},   {"objectID", 10},
                       {"backgroundVideoID", -1},  {"backgroundAudioID", 52},
                       {"startingMenuItemID", 20}, {"endActionID", -1},
                       {"entryActionID", -1},      {"menuName", "Haupt\u00fcbersicht"},
                       {"menuType", "title"},      {"children", Json::array({button})}};
    // The writer stores the starting menu where no root menu is set.
    const Json languages = {{"tag", "LanguageMenus"}, {"objectID", 2},    {"languageCode", "en"},
                            {"startingMenuID", 10},   {"rootMenuID", 10}, {"children", Json::array({menu})}};
    const Json audio = {{"tag", "MediaTrack"},       {"objectID", 52},  {"mediaSourceID", 50},
                        {"trackID", "01wb"},         {"startFrame", 0}, {"endFrame", -1},
                        {"startTime", 1.5},          {"endTime", 3.25}, {"languageCode", ""},
                        {"translationLookupID", -1}, {"Type", "audio"}, {"children", Json::array()}};
    const Json media = {
        {"tag", "Media"},
        {"objectID", 3},
        {"children", Json::array({Json{{"tag", "MenuTracks"}, {"objectID", 40}, {"children", Json::array({audio})}}})}};
    const Json expected = {{"tag", "VexoMediaManager"}, {"objectID", 1},
                           {"menuOffset", 0},           {"startingMenuID", 10},
                           {"defaultLanguage", "en"},   {"version", "1.0"},
                           {"menuVersion", 1},          {"children", Json::array({languages, media})}};
    const Json got = Json::parse(r.out);
    // The library treats 1 and 1.0 as equal, but their dumps differ, so the text comparison that
    // follows also catches a number printed in the wrong form.
    EXPECT_EQ(got, expected) << got.dump(2);
    // Keys come in this order: tag, objectID, the fields in their class's order, children.
    EXPECT_EQ(got.dump(), expected.dump());
}

// The JSON as a document built whole and printed by the JSON library: what the streamed dump must
// equal byte for byte.
class ReferenceDump final : public MenuVisitor {
public:
    // Opens an object on top of the stack; endNode must follow for each node opened here.
    void beginNode(const MenuNode& node, std::size_t) override {
        open_.push_back(Json{{"tag", utf16ToUtf8(node.getTagName())}, {"objectID", node.getObjectID()}});
    }
    // Adds to the innermost open node. The ordered Json appends a new key at the end, so keys keep
    // the order in which the visitor reports them.
    void field(std::string_view name, const FieldValue& value) override {
        // The explicit Json return type gives the lambda one result type for all alternatives, as
        // std::visit requires.
        open_.back()[std::string(name)] = std::visit(
            [](const auto& v) -> Json {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::u16string_view>) {
                    return utf16ToUtf8(v);
                } else if constexpr (std::is_same_v<T, std::span<const std::uint16_t>>) {
                    // Copied into a vector so that the library turns the span into an array of
                    // numbers.
                    return Json(std::vector<std::uint16_t>(v.begin(), v.end()));
                } else {
                    return v;
                }
            },
            value);
    }
    // Creating the array here puts it after the fields already added, and leaves [] for a node
    // whose child list is empty.
    void beginChildren(const MenuNode&, std::size_t) override { open_.back()["children"] = Json::array(); }
    // Moves a finished node into its parent. When the button of the small tree ends, the stack
    // holds manager, language, menu and button; the button is popped and appended to the menu's
    // children, which beginChildren must have created.
    void endNode(const MenuNode&, std::size_t) override {
        // Taken out before pop_back, which destroys the element.
        Json done = std::move(open_.back());
        open_.pop_back();
        if (open_.empty()) {
            root = std::move(done);
        } else {
            open_.back()["children"].push_back(std::move(done));
        }
    }
    // Filled only when the outermost node ends, so read it after the visit.
    Json root;

private:
    // The path from the outermost node to the one being visited, innermost last.
    std::vector<Json> open_;
};

TEST_F(MenuCommand, JsonIsExactlyTheDocumentOfTheTree) {
    auto tree = test::sampleTree();
    // Texts that need escaping, and times that are not whole.
    std::vector<MenuNode*> menus;
    tree->getDescendantsByTagName(tags::VexoMediaMenu, menus);
    ASSERT_FALSE(menus.empty());
    // The emoji lies outside the 16-bit range: two UTF-16 units that must come out as a single
    // four-byte UTF-8 character. The cast to a reference throws if the tag and the class disagree.
    dynamic_cast<VexoMediaMenu&>(*menus.front()).setMenuName(u"tab\there \"quoted\" back\\slash \x01 \U0001F600");
    const std::string path = write(fileWithMenu(*tree));
    const ToolResult r = runVexo({"menu", path, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;

    // The tree as the file holds it: read back, not as written (the reader changes a few fields).
    const auto stored = MenuChunkUtility::parseMenu(MenuChunkUtility::writeMenu(*tree));
    ReferenceDump reference;
    visitMenu(*stored, reference);
    EXPECT_EQ(r.out, reference.root.dump(2) + "\n");
}

// Each level indents by two spaces, strings are quoted and escaped, numbers are bare, and fields
// at their defaults are printed as well.
TEST_F(MenuCommand, TextIsAnIndentedTree) {
    const std::string path = write(fileWithMenu(*smallTree()));
    const ToolResult r = runVexo({"menu", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "VexoMediaManager objectID=1 menuOffset=0 startingMenuID=10 defaultLanguage=\"en\" version=\"1.0\" "
              "menuVersion=1\n"
              "  LanguageMenus objectID=2 languageCode=\"en\" startingMenuID=10 rootMenuID=10\n"
              "    VexoMediaMenu objectID=10 backgroundVideoID=-1 backgroundAudioID=52 startingMenuItemID=20 "
              "endActionID=-1 entryActionID=-1 menuName=\"Haupt\u00fcbersicht\" menuType=\"title\"\n"
              "      ButtonMenu objectID=20 OverlayID=-1 SelectAction=-1 Text=\"Play \\\"now\\\"\" UpAction=-1 "
              "downAction=-1 LeftAction=-1 RightAction=-1\n"
              "  Media objectID=3\n"
              "    MenuTracks objectID=40\n"
              "      MediaTrack objectID=52 mediaSourceID=50 trackID=\"01wb\" startFrame=0 endFrame=-1 startTime=1.5 "
              "endTime=3.25 languageCode=\"\" translationLookupID=-1 Type=\"audio\"\n");
}

TEST_F(MenuCommand, FilesWithoutAUsableMenuGetOneMessage) {
    const auto chunk = MenuChunkUtility::writeMenu(*smallTree());

    MenuTestFile truncated = fileWithMenuChunk(chunk);
    // Keeps only 20 bytes from the start of the menu chunk, while its header still claims the full
    // size. The message must therefore give the file's end as the chunk position plus 20.
    truncated.file.truncate(truncated.chunkPosition + 20);

    // The button's chunk claims more bytes than its menu holds.
    const std::size_t buttonAt = lastChunkOf(chunk, "BMEN");
    // Offset 0 belongs to the outermost chunk, so a button cannot start there.
    ASSERT_NE(buttonAt, 0u);
    // The button is its menu's last child: what its menu has left after its header is its own size.
    const std::uint32_t buttonSize = *MenuChunkUtility::readUInt32(chunk, buttonAt + 4);
    // 1000 must stay larger than buttonSize, or the chunk would fit and the case would test
    // nothing.
    const MenuTestFile overlong = withChunkSize(chunk, buttonAt, 1000);
    const std::uint64_t menuChunk = truncated.chunkPosition;

    // Twelve bytes forming a well-formed chunk: the ID "xxxx", the little-endian size 4, then four
    // bytes of content. As the size fits, reading gets as far as the check of the outermost ID.
    std::vector<std::byte> notAMenu(12, std::byte{'x'});
    for (int i = 4; i < 8; ++i) notAMenu[i] = static_cast<std::byte>(i == 4 ? 4 : 0);

    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    };
    // Only the path is made; no file is written there.
    const std::string missing = dir_.file("missing.avi");
    const Case cases[] = {
        {"no menu list", write(fileWithMenuChunk(chunk, false), "plain.avi"),
         "no menu: the second segment has no menu list (\"VMNU\")"},
        {"truncated chunk", write(truncated, "truncated.avi"),
         "the menu chunk at offset " + std::to_string(menuChunk) + " (size " + std::to_string(chunk.size() - 8 - 1) +
             ") reaches past the end of the file (" + std::to_string(menuChunk + 20) + " bytes)"},
        {"size past its end", write(overlong, "overlong.avi"),
         "the menu chunk cannot be read: MenuChunkUtility::parseChunk chunk BMEN at offset " +
             std::to_string(buttonAt) + ": size 1000 runs past the end of its enclosing chunk (" +
             std::to_string(buttonSize) + " bytes left)"},
        {"not a menu", write(fileWithMenuChunk(notAMenu), "junk.avi"),
         "the menu chunk cannot be read: MenuChunkUtility::parseMenu outermost chunk is xxxx, not MENU"},
    };
    for (const Case& c : cases) {
        // Both output forms must fail alike, with nothing printed before the error. The empty
        // string stands for the run without the option.
        for (const char* json : {"", "--json"}) {
            std::vector<std::string> args = {"menu", c.path};
            if (*json) args.push_back(json);
            const ToolResult r = runVexo(args);
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_EQ(r.err, "vexo: " + c.path + ": " + c.reason + "\n") << c.name;
        }
    }
    const ToolResult r = runVexo({"menu", missing});
    EXPECT_EQ(r.status, 1);
    // Only the start of the message is fixed here; the reason after the path is left open.
    EXPECT_TRUE(r.err.starts_with("vexo: " + missing + ": ")) << r.err;
}

}  // namespace
}  // namespace vexo::tooltest
