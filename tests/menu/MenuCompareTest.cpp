/*
 * Checks how menu trees are compared: the result, and the exact text printed about the first
 * difference found. Two identical trees are built, one node of the second is changed, and the
 * comparison runs while a capturing sink collects the console output. The cases are rows of a
 * table, and compareAfter carries out one row. A difference in a descendant prints its own line
 * first and then one line per ancestor up to the node where the comparison began. Separate tests
 * cover equal trees and a root menu that was never set.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "menu/MenuCompare.h"
#include "support/Console.h"

namespace vexo {
namespace {

using test::add;

// Gives access to the fields of a node's real class. The cast throws std::bad_cast on a wrong
// class, so a row with a wrong ID or child index fails instead of touching unrelated memory. It
// looks at the object and not at the tag, so it does not depend on what setTagName stored.
template <typename Node>
Node& as(MenuNode& node) {
    return dynamic_cast<Node&>(node);
}

// Every metadata kind under a MetaData node, ids from 100 in alphabetical order.
std::unique_ptr<VexoMediaManager> treeWithMetaData() {
    // Both sides of a comparison come from this function, so it must build the same tree on every
    // call. The values set here reappear as the first value in the expected texts; changing one of
    // them means changing the rows that print it.
    auto root = test::sampleTree();
    // Added after the sample's own children, the holder becomes the fourth child of the root, at
    // index 3. The rows that print a child count of 4 or rename child 3 rely on this.
    auto& meta = add<MetaData>(*root, 5);
    // The order of the additions fixes the child index as ID minus 100. The runtime entry 115, for
    // example, is child 15, and a row prints that index, so a new kind inserted in the middle
    // shifts the ones after it.
    add<CertLevelMetaData>(meta, 100).setText(u"PG");
    auto& codec = add<CodecInfoMetaData>(meta, 101);
    codec.setTrackID(u"00dc");
    codec.setName(u"vexo");
    codec.setCodecVersion(u"2");
    auto& settings = add<CodecSettingsMetaData>(meta, 102);
    settings.setTrackID(u"00dc");
    settings.setSettings(u"fast");
    settings.setPass(2);
    auto& creator = add<CreatorMetaData>(meta, 103);
    creator.setName(u"Ann");
    creator.setRole(u"actor");
    creator.setCharacter(u"Bea");
    add<CreatorToolMetaData>(meta, 104).setText(u"tool");
    add<EncoderNameMetaData>(meta, 105).setText(u"enc");
    add<EncoderURIMetaData>(meta, 106).setText(u"uri");
    // Rate and scale are different numbers, so an expected line shows which of the two was read.
    auto& rate = add<FrameRateMetaData>(meta, 107);
    rate.setTrackID(u"00dc");
    rate.setRate(25);
    rate.setScale(1);
    // The four frame counts differ from each other, so a line such as "20 0" can come from the B
    // frames but not from the I, P or S frames.
    auto& types = add<FrameTypeMetaData>(meta, 108);
    types.setTrackID(u"00dc");
    types.setRate(25);
    types.setIFrameCount(10);
    types.setBFrameCount(20);
    types.setPFrameCount(30);
    types.setSFrameCount(0);
    add<GenreMetaData>(meta, 109).setText(u"drama");
    // This entry names an audio track, unlike the 00dc used by the other entries that have a track
    // ID.
    auto& input = add<InputSourceMetaData>(meta, 110);
    input.setTrackID(u"01wb");
    input.setText(u"tape");
    auto& aspect = add<PixelAspectRatioMetaData>(meta, 111);
    aspect.setTrackID(u"00dc");
    aspect.setWidth(16);
    aspect.setHeight(9);
    add<PublisherMetaData>(meta, 112).setText(u"pub");
    auto& quantizer = add<QuantizerMetaData>(meta, 113);
    quantizer.setText(u"q");
    // Three elements leave room for two kinds of change: a shorter list, and a list of equal
    // length with a different last element.
    const std::uint16_t distribution[] = {1, 2, 3};
    quantizer.setQuantizerDistribution(distribution);
    auto& rights = add<RightsMetaData>(meta, 114);
    rights.setText(u"all");
    rights.setLanguageCode(u"en");
    auto& runtime = add<RuntimeMetaData>(meta, 115);
    runtime.setTrackID(u"00dc");
    runtime.setLength(5400);
    add<TitleMetaData>(meta, 116).setText(u"Feature");
    add<TypeMetaData>(meta, 117).setText(u"film");
    auto& resolution = add<VideoResolutionMetaData>(meta, 118);
    resolution.setTrackID(u"00dc");
    resolution.setWidth(720);
    resolution.setHeight(576);
    return root;
}

// One table row: where to start, what to change and what must be printed. The start node matters
// as much as the change, because the comparison sees nothing above it and prints no line for its
// parents.
struct Difference {
    // Shown in failure messages, since one test runs all the rows.
    const char* name;
    std::int32_t id;                        // the node compared in both trees
    std::function<void(MenuNode&)> change;  // made to the second tree's node
    // The full console text, line ends included. An empty string means that the change must go
    // unnoticed, and the trees must then compare as equal.
    std::string expected;
};

// Runs one row on two trees of its own, so no change can leak into another row. The first tree
// stays untouched and is the left operand, which is why expected lines give the original value
// first and the changed value second.
std::string compareAfter(const Difference& d) {
    auto a = treeWithMetaData();
    auto b = treeWithMetaData();
    // The lookup comes before the change, so a row may give the node a new object ID and the right
    // pair is still compared. Searching for 1 yields the root itself.
    MenuNode* na = a->findById(d.id);
    MenuNode* nb = b->findById(d.id);
    EXPECT_NE(na, nullptr) << d.name;
    EXPECT_NE(nb, nullptr) << d.name;
    // The EXPECT macros above record a failure but carry on, so this return keeps a null pointer
    // from being dereferenced. The ASSERT macros cannot be used here because they need a function
    // returning void.
    if (na == nullptr || nb == nullptr) return {};
    // Done before the sink is installed, so anything printed while changing the node would not
    // count as comparison output.
    d.change(*nb);
    CapturingConsoleSink console;
    // Redirects the console for the rest of this function. It is declared after the sink it points
    // to and is therefore destroyed first, so the redirection ends while the sink still exists.
    ScopedConsoleSink scope(&console);
    bool equal = compareTrees(*na, *nb);
    // Ties the result to the text: a row that expects output needs false, and a row that expects
    // none needs true. A comparison that prints a line but still returns true is caught here.
    EXPECT_EQ(equal, d.expected.empty()) << d.name;
    return console.text();
}

// The table of changes, grouped by the node they start from. Rows that set two fields and expect
// one line fix the order of the checks, because the comparison stops at the first difference. Rows
// that change a tag name show that children are paired by position and that a pair with different
// tags is reported as unhandled, even though both objects are still of the same class.
const std::vector<Difference>& differences() {
    // Built on the first call and kept until the program ends, so the reference returned stays
    // valid for the caller's loop.
    static const std::vector<Difference> all = {
        // The root: its version before the child count, then its fields; its default language is not compared.
        {"root id", 1, [](MenuNode& n) { n.setObjectID(9); }, "VexoMediaManager objectID differ : 1, 9\n"},
        {"root version before count", 1,
         [](MenuNode& n) {
             // The version goes from 1 to 0 and the child count from 4 to 5. With the count
             // checked first, the text would be the line "children count differ : 4 5" of the next
             // row.
             as<VexoMediaManager>(n).setMenuVersion(0);
             add<Media>(n, 99);
         },
         "VexoMediaManager menu version  differ : 1, 0\n"},
        {"root child count", 1, [](MenuNode& n) { add<Media>(n, 99); },
         "VexoMediaManager children count differ : 4 5\n"},
        {"root offset", 1, [](MenuNode& n) { as<VexoMediaManager>(n).setMenuOffset(5); },
         "VexoMediaManager menuOffset differ: 0, 5\n"},
        {"root starting menu", 1, [](MenuNode& n) { as<VexoMediaManager>(n).setStartingMenuID(11); },
         "VexoMediaManager startingMenuID differ: 10 11\n"},
        {"root model version", 1, [](MenuNode& n) { as<VexoMediaManager>(n).setVersion(u"2.0"); },
         "VexoMediaManager version differ : 1.0, 2.0\n"},
        {"root default language", 1, [](MenuNode& n) { as<VexoMediaManager>(n).setDefaultLanguage(u"de"); }, ""},
        // A difference deep down: its own line, then one line per ancestor.
        {"grandchild", 1, [](MenuNode& n) { as<Translation>(*n.findById(73)).setText(u"X"); },
         "Text differ : Hauptfilm \u00fc\u00df, X\n"
         "TranslationLookup Translationdiffer at index: 1 \n"
         "TranslationTable TranslationLookup differ at index:: 0 \n"
         "VexoMediaManager TranslationTable differ at index: 2\n"},
        {"root unhandled pair", 1, [](MenuNode& n) { n.getChild(3)->setTagName(u"Widget"); },
         "VexoMediaManager unhandled tagNames: MetaData Widget\n"},

        {"languages code", 2, [](MenuNode& n) { as<LanguageMenus>(n).setLanguageCode(u"de"); },
         "Text differ : en, de\n"},
        {"languages starting menu", 2, [](MenuNode& n) { as<LanguageMenus>(n).setStartingMenuID(12); },
         "LanguageMenus startingMenuID differ: 10, 12\n"},
        {"languages root menu", 2, [](MenuNode& n) { as<LanguageMenus>(n).setRootMenuID(12); },
         "LanguageMenus rootMenuID differ: 11, 12\n"},
        {"languages child count", 2, [](MenuNode& n) { add<VexoMediaMenu>(n, 12); },
         "LanguageMenus children count differ : 2 3\n"},
        {"languages menu", 2, [](MenuNode& n) { as<VexoMediaMenu>(*n.getChild(1)).setMenuType(u"title"); },
         "VexoMediaMenu menuType differ: chapter, title\nLanguageMenus VexoMediaMenu differ at index: 1\n"},
        {"languages unhandled", 2, [](MenuNode& n) { n.getChild(0)->setTagName(tags::Title); },
         "LanguageMenus unhandled tagNames: VexoMediaMenu Title\n"},

        {"menu video", 10, [](MenuNode& n) { as<VexoMediaMenu>(n).setBackgroundVideoID(50); },
         "VexoMediaMenu backgroundVideoID differ: 51 50\n"},
        {"menu audio", 10, [](MenuNode& n) { as<VexoMediaMenu>(n).setBackgroundAudioID(50); },
         "VexoMediaMenu backgroundVideoID differ: 52 50\n"},
        {"menu starting item", 10, [](MenuNode& n) { as<VexoMediaMenu>(n).setStartingMenuItemID(21); },
         "VexoMediaMenu startingMenuItemID differ: 20 21\n"},
        {"menu name", 10, [](MenuNode& n) { as<VexoMediaMenu>(n).setMenuName(u"Other"); },
         "VexoMediaMenu menuName differ: Main, Other\n"},
        {"menu end and entry actions", 10,
         [](MenuNode& n) {
             // The expected text is empty, so these two IDs must not affect the result, unlike the
             // background, starting item and name fields in the rows above.
             as<VexoMediaMenu>(n).setEndActionID(1);
             as<VexoMediaMenu>(n).setEntryActionID(1);
         },
         ""},
        {"menu button", 10, [](MenuNode& n) { as<ButtonMenu>(*n.getChild(1)).setText(u"Go"); },
         "Text differ : Chapters, Go\nVexoMediaMenu ButtonMenu differ at index: 1\n"},
        {"menu action", 10, [](MenuNode& n) { add<PlayAction>(*n.getChild(3), 98); },
         "Action children count differ\nVexoMediaMenu Action differ at index: 3\n"},
        {"menu unhandled", 10, [](MenuNode& n) { n.getChild(2)->setTagName(tags::ButtonMenu); },
         "VexoMediaMenu unhandled tagNames: Action ButtonMenu\n"},

        // The button's fields in their comparison order: downAction is reported before UpAction.
        {"button down before up", 20,
         [](MenuNode& n) {
             // Both fields hold 21 and both become 5, so the printed numbers are the same either
             // way and the label alone tells which check came first.
             as<ButtonMenu>(n).setUpAction(5);
             as<ButtonMenu>(n).setDownAction(5);
         },
         "downAction differ : 21, 5\n"},
        {"button left", 20, [](MenuNode& n) { as<ButtonMenu>(n).setLeftAction(5); }, "LeftAction differ : -1, 5 \n"},
        {"button overlay", 20, [](MenuNode& n) { as<ButtonMenu>(n).setOverlayID(5); }, "OverlayID differ : 53, 5\n"},
        {"button right", 20, [](MenuNode& n) { as<ButtonMenu>(n).setRightAction(5); }, "RightAction differ : -1, 5\n"},
        {"button select", 20, [](MenuNode& n) { as<ButtonMenu>(n).setSelectAction(5); },
         "SelectAction differ : 22, 5\n"},
        {"button text", 20, [](MenuNode& n) { as<ButtonMenu>(n).setText(u"Go"); }, "Text differ : Play, Go\n"},
        {"button up", 20, [](MenuNode& n) { as<ButtonMenu>(n).setUpAction(5); }, "UpAction differ : 21, 5\n"},
        {"button rectangle", 20, [](MenuNode& n) { as<MenuRectangle>(*n.getChild(0)).setTop(0); },
         "MenuRectangle top differ : 20, 0\nButtonMenu MenuRectangle differ at index: 0\n"},
        {"button action", 20, [](MenuNode& n) { as<PlayAction>(*n.getChild(1)->getChild(0)).setTitleID(0); },
         "PlayAction titleID differ: 60, 0 \nAction PlayAction differ at index: 0\n"
         "ButtonMenu Action differ at index: 1\n"},
        {"button unhandled", 20, [](MenuNode& n) { n.getChild(0)->setTagName(u"Area"); },
         "ButtonMenu unhandled tagNames: MenuRectangle Area\n"},

        {"rectangle width before top", 23,
         [](MenuNode& n) {
             // The top changes from 20 to 0 and the width from 100 to 0. The text names the width,
             // so the top is not reached.
             as<MenuRectangle>(n).setTop(0);
             as<MenuRectangle>(n).setWidth(0);
         },
         "MenuRectangle width differ : 100, 0\n"},
        {"rectangle left", 23, [](MenuNode& n) { as<MenuRectangle>(n).setLeft(0); },
         "MenuRectangle left differ : 10, 0\n"},
        {"rectangle height", 23, [](MenuNode& n) { as<MenuRectangle>(n).setHeight(0); },
         "MenuRectangle height differ : 40, 0\n"},
        {"rectangle children are only counted", 23,
         [](MenuNode& n) {
             // The extra Title shows up as a count of 0 against 1, and no line mentions its tag or
             // its fields.
             add<Title>(n, 1);
             n.setTagName(tags::MenuRectangle);
         },
         "MenuRectangle children count differ : 0 1\n"},

        {"action unhandled", 22, [](MenuNode& n) { n.getChild(0)->setTagName(tags::MenuTransitionAction); },
         "Action unhandled tagNames: PlayAction MenuTransitionAction"},
        {"play media", 24, [](MenuNode& n) { as<PlayAction>(n).setMediaObjectID(61); },
         "PlayAction mediaObjectID differ: 60, 61 \n"},
        {"resume media", 25, [](MenuNode& n) { as<PlayAction>(n).setMediaObjectID(60); },
         "PlayFromCurrentOffsetAction mediaObjectID differ: 61, 60 \n"},
        {"resume title", 25, [](MenuNode& n) { as<PlayAction>(n).setTitleID(0); },
         "PlayFromCurrentOffsetAction titleID differ: 60, 0 \n"},
        {"resume in its action", 22, [](MenuNode& n) { as<PlayAction>(*n.getChild(1)).setTitleID(0); },
         "PlayFromCurrentOffsetAction titleID differ: 60, 0 \n"
         "Action PlayFromCurrentOffsetAction differ at index: 1\n"},
        {"menu transition id", 27, [](MenuNode& n) { n.setObjectID(28); },
         "MenuTransitionAction objectID differ: 27, 28 \n"},
        {"menu transition target", 27, [](MenuNode& n) { as<MenuTransitionAction>(n).setMenuID(10); },
         "MenuTransitionAction menuID differ: 11, 10 \n"},
        {"button transition", 28, [](MenuNode& n) { as<ButtonTransitionAction>(n).setButtonMenuID(21); },
         "buttonMenuID differ : 20, 21\n"},
        {"subtitle track before title", 32,
         [](MenuNode& n) {
             // Title and track both change, and the expected text holds the track IDs 02sb and
             // 03sb. The title line, with 60 and 0, appears in the next row, where the track is
             // left alone.
             as<SubtitleSelectAction>(n).setTitleID(0);
             as<SubtitleSelectAction>(n).setTrackID(u"03sb");
         },
         "SubtitleSelectAction TrackID differ : 02sb 03sb"},
        {"subtitle title", 32, [](MenuNode& n) { as<SubtitleSelectAction>(n).setTitleID(0); },
         "SubtitleSelectAction TitleID differ : 60 0\n"},
        {"audio track", 33, [](MenuNode& n) { as<AudioSelectAction>(n).setTrackID(u"02wb"); },
         "AudioSelectAction TrackID differ : 01wb 02wb"},
        {"audio title", 33, [](MenuNode& n) { as<AudioSelectAction>(n).setTitleID(0); },
         "AudioSelectAction TitleID differ : 60 0\n"},

        {"media title", 3, [](MenuNode& n) { as<Title>(*n.getChild(1)).setDefaultAudioTrack(u"02wb"); },
         "Title defaultAudioTrack differ : 01wb, 02wb\nMedia Title differ at index:  1\n"},
        {"media menu tracks", 3, [](MenuNode& n) { add<MediaTrack>(*n.getChild(0), 97); },
         "MenuTracks children count differ : 4 5\nMedia MenuTracks differ at index: 0\n"},
        {"media unhandled order", 3,
         [](MenuNode& n) {
             // Swapping the tags leaves the same set of tags under the media node, so a search by
             // tag would still find a partner for each. Pairing by position meets MenuTracks
             // against Title at index 0 and ends there, and the second pair is not reported.
             n.getChild(0)->setTagName(tags::Title);
             n.getChild(1)->setTagName(tags::MenuTracks);
         },
         "Media unhandled tagNames: MenuTracks Title\n"},
        {"menu tracks source", 40, [](MenuNode& n) { as<MediaSource>(*n.getChild(0)).setFileOffset(1); },
         "MediaSource fileSize differ : 4096, 1\nMenuTracks MediaSource differ at index: 0, \n"},
        {"menu tracks track", 40, [](MenuNode& n) { as<MediaTrack>(*n.getChild(2)).setType(u"video"); },
         "Type differ : audio, video\nMenuTracks MediaTrack differ at index: 2, \n"},
        {"menu tracks unhandled", 40, [](MenuNode& n) { n.getChild(1)->setTagName(tags::MediaSource); },
         "MenuTracks unhandled tagNames: MediaTrack MediaSource\n"},

        {"title lookup", 60, [](MenuNode& n) { as<Title>(n).setTranslationLookupID(71); },
         "Title translationLookupID differ : 70, 71\n"},
        {"title subtitle", 60, [](MenuNode& n) { as<Title>(n).setDefaultSubtitleTrack(u""); },
         "Title defaultSubtitleTrack differ : 02sb, \n"},
        {"title source", 60, [](MenuNode& n) { as<MediaSource>(*n.getChild(0)).setLocation(u"b.avi"); },
         "MediaSource location differ : , b.avi\nTitle MediaSource differ at index: 0,\n"},
        {"title track", 60, [](MenuNode& n) { as<MediaTrack>(*n.getChild(1)).setEndFrame(999); },
         "endFrame differ : 1000, 999\nTitle MediaTrack differ at index: 1,\n"},
        {"title chapter", 60, [](MenuNode& n) { as<Chapter>(*n.getChild(3)).setTranslationLookupID(72); },
         "Chapter translationLookupID differ : 71 72 \nTitle Chapter differ at index: 3,\n"},
        {"title nested title", 60, [](MenuNode& n) { n.getChild(4)->setObjectID(67); },
         "Title objectID differ : 66, 67\nTitle Title differ at index: 4,\n"},
        {"title unhandled", 60, [](MenuNode& n) { n.getChild(4)->setTagName(tags::Chapter); },
         "Title unhandled tagNames: Title Chapter\n"},
        {"chapter count", 61, [](MenuNode& n) { add<MediaTrack>(n, 96); }, "Chapter children count differ : 1 2\n"},
        {"chapter track", 61, [](MenuNode& n) { as<MediaTrack>(*n.getChild(0)).setStartFrame(1); },
         "startFrame differ : 0, 1\nChapter MediaTrack differ at index : 0\n"},
        {"chapter unhandled", 61, [](MenuNode& n) { n.getChild(0)->setTagName(tags::Title); },
         "Chapter unhandled tagNames: MediaTrack Title\n"},

        {"source id", 50, [](MenuNode& n) { n.setObjectID(59); }, "MediaSource objectID differ : 50, 59\n"},
        {"source type", 50, [](MenuNode& n) { as<MediaSource>(n).setMediaType(u"menuAvi"); },
         "MediaSource mediaType differ : , menuAvi\n"},
        {"source size before offset", 50,
         [](MenuNode& n) {
             // Both fields become 1 but a single line is expected, so the comparison ends at the
             // size and the offset is not looked at.
             as<MediaSource>(n).setFileOffset(1);
             as<MediaSource>(n).setFileSize(1);
         },
         "MediaSource fileSize differ : 4294967295, 1\n"},

        {"track source", 51, [](MenuNode& n) { as<MediaTrack>(n).setMediaSourceID(1); },
         "mediaSourceID differ : 50, 1\n"},
        {"track lookup", 51, [](MenuNode& n) { as<MediaTrack>(n).setTranslationLookupID(1); },
         "translationLookupID differ : 71, 1\n"},
        {"track language", 51, [](MenuNode& n) { as<MediaTrack>(n).setLanguageCode(u"de"); },
         "languageCode differ : en, de\n"},
        {"track id", 51, [](MenuNode& n) { as<MediaTrack>(n).setTrackID(u"01dc"); },
         "getTrackID differ : 00dc, 01dc\n"},
        {"track times", 52,
         [](MenuNode& n) {
             // Start and end times do not take part in the comparison, so 9 in both must leave the
             // tracks equal. The start and end frames do take part, as the title track and chapter
             // track rows show.
             as<MediaTrack>(n).setStartTime(9);
             as<MediaTrack>(n).setEndTime(9);
         },
         ""},

        {"translation language before text", 72,
         [](MenuNode& n) {
             // The printed values en and fr are language codes, which shows that the language was
             // checked first. Had the text been checked first, the second value would be X.
             as<Translation>(n).setText(u"X");
             as<Translation>(n).setLanguageCode(u"fr");
         },
         "Text differ : en, fr\n"},
        {"lookup unhandled", 70, [](MenuNode& n) { n.getChild(0)->setTagName(u"Note"); },
         "TranslationLookup unhandled tagNames: Translation Note\n"},
        {"table unhandled", 4, [](MenuNode& n) { n.getChild(1)->setTagName(u"Note"); },
         "TranslationTable unhandled tagNames: TranslationLookup Note\n"},

        {"metadata version", 5, [](MenuNode& n) { as<MetaData>(n).setVersion(u"2"); },
         "MetaData version differ : 1.0, 2\n"},
        {"metadata kind", 5, [](MenuNode& n) { as<RuntimeMetaData>(*n.getChild(15)).setLength(1); },
         "RuntimeMetaData length differ : 5400 1\nMetaData RuntimeMetaData differ at index:: 15 \n"},
        {"metadata unhandled", 5, [](MenuNode& n) { n.getChild(0)->setTagName(tags::FileIDMetaData); },
         "MetaData unhandled tagNames: CertLevelMetaData FileIDMetaData\n"},
        {"cert level", 100, [](MenuNode& n) { as<CertLevelMetaData>(n).setText(u"R"); },
         "CertLevelMetaData text differ : PG, R\n"},
        {"codec name before version", 101,
         [](MenuNode& n) {
             // Name and version both change and the name is printed. Together with the next row
             // this fixes the order as name, version, track ID.
             as<CodecInfoMetaData>(n).setCodecVersion(u"3");
             as<CodecInfoMetaData>(n).setName(u"x");
         },
         "CodecInfoMetaData name differ : vexo, x\n"},
        {"codec version before track", 101,
         [](MenuNode& n) {
             // The name stays equal here, so the check moves on to the version and stops there
             // before it reaches the track ID.
             as<CodecInfoMetaData>(n).setTrackID(u"01dc");
             as<CodecInfoMetaData>(n).setCodecVersion(u"3");
         },
         "CodecInfoMetaData codec version differ : 2, 3\n"},
        {"codec track", 101, [](MenuNode& n) { as<CodecInfoMetaData>(n).setTrackID(u"01dc"); },
         "CodecInfoMetaData trackID differ : 00dc, 01dc\n"},
        {"codec settings", 102, [](MenuNode& n) { as<CodecSettingsMetaData>(n).setSettings(u"slow"); },
         "CodecSettingsMetaData settings differ : fast, slow\n"},
        {"codec settings pass", 102, [](MenuNode& n) { as<CodecSettingsMetaData>(n).setPass(1); },
         "CodecSettingsMetaData pass differ : 2 1\n"},
        {"creator role", 103, [](MenuNode& n) { as<CreatorMetaData>(n).setRole(u"director"); },
         "CreatorMetaData role differ : actor, director\n"},
        {"creator character", 103, [](MenuNode& n) { as<CreatorMetaData>(n).setCharacter(u""); },
         "CreatorMetaData character differ : Bea, \n"},
        {"creator tool", 104, [](MenuNode& n) { as<CreatorToolMetaData>(n).setText(u"t2"); },
         "CreatorToolMetaData text differ : tool, t2\n"},
        {"encoder name", 105, [](MenuNode& n) { as<EncoderNameMetaData>(n).setText(u"e2"); },
         "EncoderNameMetaData text differ : enc, e2\n"},
        {"encoder uri", 106, [](MenuNode& n) { as<EncoderURIMetaData>(n).setText(u"u2"); },
         "EncoderURIMetaData text differ : uri, u2\n"},
        {"frame rate track first", 107,
         [](MenuNode& n) {
             // The rate changes from 25 to 30 as well, but the track ID is checked ahead of it.
             as<FrameRateMetaData>(n).setRate(30);
             as<FrameRateMetaData>(n).setTrackID(u"01dc");
         },
         "FrameRateMetaData trackID differ : 00dc, 01dc\n"},
        {"frame rate scale", 107, [](MenuNode& n) { as<FrameRateMetaData>(n).setScale(2); },
         "FrameRateMetaData scale differ : 1 2\n"},
        {"frame types B before I", 108,
         [](MenuNode& n) {
             as<FrameTypeMetaData>(n).setIFrameCount(0);
             as<FrameTypeMetaData>(n).setBFrameCount(0);
         },
         "FrameTypeMetaData number or B frames differ : 20 0\n"},
        {"frame types rate", 108, [](MenuNode& n) { as<FrameTypeMetaData>(n).setRate(30); },
         "FrameTypeMetaData rate differ : 25 30\n"},
        {"frame types S", 108, [](MenuNode& n) { as<FrameTypeMetaData>(n).setSFrameCount(1); },
         "FrameTypeMetaData number or S frames differ : 0 1\n"},
        {"genre", 109, [](MenuNode& n) { as<GenreMetaData>(n).setText(u"comedy"); },
         "GenreMetaData text differ : drama, comedy\n"},
        {"input source track", 110, [](MenuNode& n) { as<InputSourceMetaData>(n).setTrackID(u"02wb"); },
         "InputSourceMetaData trackID differ : 01wb, 02wb\n"},
        {"aspect width", 111, [](MenuNode& n) { as<PixelAspectRatioMetaData>(n).setWidth(4); },
         "PixelAspectRatioMetaData width differ: 16, 4 \n"},
        {"publisher", 112, [](MenuNode& n) { as<PublisherMetaData>(n).setText(u"p2"); },
         "PublisherMetaData text differ : pub, p2\n"},
        {"quantizer size", 113,
         [](MenuNode& n) {
             // The two values equal the first two of the original three, so the length is the sole
             // difference: 3 against 2.
             const std::uint16_t values[] = {1, 2};
             as<QuantizerMetaData>(n).setQuantizerDistribution(values);
         },
         "QuantizerMetaData quantizer distribution size differ : 3, 2\n"},
        {"quantizer element", 113,
         [](MenuNode& n) {
             // The length matches this time, so the elements are compared one by one. The first
             // two agree and the third differs, which the text reports as position 2, counted from
             // zero.
             const std::uint16_t values[] = {1, 2, 7};
             as<QuantizerMetaData>(n).setQuantizerDistribution(values);
         },
         "QuantizerMetaData quantizer distribution differ at position 2 : 3, 7\n"},
        {"rights language", 114, [](MenuNode& n) { as<RightsMetaData>(n).setLanguageCode(u"de"); },
         "RightsMetaData language code differ : en, de\n"},
        {"runtime track", 115, [](MenuNode& n) { as<RuntimeMetaData>(n).setTrackID(u"01dc"); },
         "RuntimeMetaData trackID differ : 00dc, 01dc\n"},
        {"title metadata", 116, [](MenuNode& n) { as<TitleMetaData>(n).setText(u"F2"); },
         "TitleMetaData text differ : Feature, F2\n"},
        {"type metadata", 117, [](MenuNode& n) { as<TypeMetaData>(n).setText(u"show"); },
         "TypeMetaData text differ : film, show\n"},
        {"resolution height", 118, [](MenuNode& n) { as<VideoResolutionMetaData>(n).setHeight(480); },
         "VideoResolutionMetaData height differ: 576, 480 \n"},
        {"metadata children are only counted", 118, [](MenuNode& n) { add<Title>(n, 1); },
         "VideoResolutionMetaData children count differ : 0 1\n"},
    };
    return all;
}

// The text must match exactly, spaces and line ends included, so rewording any message in the
// comparison needs its row changed too. EXPECT lets the loop go on after a failing row, and the
// name tells the failures apart.
TEST(MenuCompare, EachDifferencePrintsItsLine) {
    for (const Difference& d : differences()) EXPECT_EQ(compareAfter(d), d.expected) << d.name;
}

// The baseline for the table: two unchanged trees must be equal and silent, otherwise a line
// expected in a row might not come from that row's change.
TEST(MenuCompare, EqualTreesPrintNothing) {
    CapturingConsoleSink console;
    ScopedConsoleSink scope(&console);
    // Both temporary trees live until the end of this full expression, so the references used
    // during the comparison stay valid.
    EXPECT_TRUE(treeWithMetaData()->compare(*treeWithMetaData()));
    EXPECT_EQ(console.text(), "");
}

// The first object never gets a root menu and reports its starting menu 7 instead, while the
// second has 7 set explicitly. They must be equal, so the comparison has to use the reported value
// and not whether the field was set.
TEST(MenuCompare, RootMenuIsComparedAsTheLanguageMenusReportIt) {
    LanguageMenus a;
    LanguageMenus b;
    // Gives both objects the same ID, whatever a new node starts with, so that an ID difference
    // cannot end the comparison before the root menu is reached.
    b.setObjectID(a.getObjectID());
    a.setStartingMenuID(7);
    b.setStartingMenuID(7);
    b.setRootMenuID(7);
    CapturingConsoleSink console;
    ScopedConsoleSink scope(&console);
    EXPECT_TRUE(a.compare(b));
    EXPECT_EQ(console.text(), "");
}

}  // namespace
}  // namespace vexo
