/*
 * Tests the lists a MenuDriver offers of titles, chapters, audio tracks and subtitle tracks, and
 * the track switches made through them. The tests load the demo tree or a changed copy of it,
 * bring the driver into a state by seeking or by pressing buttons, and then ask by number, by id
 * or for a whole catalogue. Chapter and track lookups by number refer to the playing title, so
 * their answers depend on an earlier seekTitle, while titles can also be listed from a menu.
 * Further tests cover names in several languages, the size of name buffers, and trees with an
 * unlisted title or no media.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuFixture.h"
#include "playback/MenuDriver.h"
#include "playback/MenuNavigator.h"

namespace vexo {
namespace {

using namespace test::demo;
using test::MenuTree;

using test::load;

// Reduces a catalogue to its ids in order, so that one comparison checks both membership and
// sequence.
std::vector<std::int32_t> idsOf(const Catalog& catalog) {
    std::vector<std::int32_t> ids;
    for (const CatalogEntry& entry : catalog) ids.push_back(entry.id);
    return ids;
}

TEST(Catalogue, ChaptersOfThePlayingTitleByNumber) {
    MenuDriver driver;
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    ASSERT_EQ(driver.seekTitle(1), NavResult::Done);
    EXPECT_EQ(driver.chapterCount(), 3);
    // Numbers start at 1. With three chapters, 1 and 3 are the ends of the range, and 4, 0 and -1
    // must give -1 instead of a neighbouring chapter.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, kChapter1}, {3, kChapter3}, {4, -1}, {0, -1}, {-1, -1}};
    for (const auto& [n, id] : cases) EXPECT_EQ(driver.chapterIdByNumber(n), id) << n;
    EXPECT_EQ(driver.titleIdByNumber(1), kTitle);
    EXPECT_EQ(driver.titleIdByNumber(2), -1);
    EXPECT_EQ(driver.audioTrackIdByNumber(2), kAudioFr);
    EXPECT_EQ(driver.subtitleTrackIdByNumber(1), kSubEn);
    EXPECT_EQ(driver.subtitleTrackIdByNumber(3), -1);
    EXPECT_EQ(driver.currentTitleNumber(), 1);
}

TEST(Catalogue, NamesComeInTheMenusLanguageElseTheFirstTranslation) {
    // The German row matches no translation in the demo tree and ends with the same names as the
    // English one. The fallback works name by name: in the French row the title is French while
    // the chapter stays English.
    const struct {
        std::string_view language;
        std::u16string title, audio, chapter;
    } cases[] = {
        {"en", u"Feature", u"English", u"Opening"},
        {"fr", u"Film", u"Anglais", u"Opening"},  // the chapter has only an English name
        {"de", u"Feature", u"English", u"Opening"},
    };
    for (const auto& c : cases) {
        MenuDriver driver;
        ASSERT_EQ(load(driver, test::demoTree(), c.language), NavResult::Done);
        ASSERT_EQ(driver.seekTitle(1), NavResult::Done);
        char16_t buffer[32];
        // The capacity leaves out the terminator, so a buffer of 32 characters is passed as 31.
        ASSERT_TRUE(driver.titleName(1, buffer, 31));
        EXPECT_EQ(std::u16string(buffer), c.title) << c.language;
        ASSERT_TRUE(driver.audioTrackName(1, buffer, 31));
        EXPECT_EQ(std::u16string(buffer), c.audio) << c.language;
        ASSERT_TRUE(driver.chapterName(1, buffer, 31));
        EXPECT_EQ(std::u16string(buffer), c.chapter) << c.language;
        CatalogEntry playing;
        ASSERT_EQ(driver.currentTitle(playing), NavResult::Done);
        EXPECT_EQ(playing.name, c.title);
        EXPECT_EQ(playing.id, kTitle);
        // Titles have no track code; in the catalogues below it is the tracks that carry one.
        EXPECT_FALSE(playing.code.has_value());
    }
}

TEST(Catalogue, NamesFollowAMenuTransitionIntoAnotherLanguage) {
    MenuDriver driver;
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    char16_t buffer[32];
    ASSERT_TRUE(driver.titleName(1, buffer, 31));
    EXPECT_EQ(std::u16string(buffer), u"Feature");
    // Through a button whose action leads to the French menu.
    MenuTree tree = test::demoTree();
    // Redirects an existing action of the demo tree, so the language changes through ordinary
    // button presses and not through a new load.
    tree.goToMenu(tree.node<Action>(kAudioAction), 47, kFrenchMenu);
    ASSERT_EQ(load(driver, tree), NavResult::Done);
    // Two steps down from the button highlighted at the start reach the one whose action was
    // redirected.
    ASSERT_EQ(driver.down(), NavResult::Done);
    ASSERT_EQ(driver.down(), NavResult::Done);
    ASSERT_EQ(driver.select(), NavResult::Done);
    EXPECT_EQ(driver.currentLanguage(), u"fr");
    ASSERT_TRUE(driver.titleName(1, buffer, 31));
    EXPECT_EQ(std::u16string(buffer), u"Film");
}

TEST(Catalogue, TranslationTextOfOddLookups) {
    MenuTree tree = test::demoTree();
    // A lookup node with no children, for the row that expects an empty text although the id
    // exists.
    tree.add<TranslationLookup>(tree.node<TranslationTable>(kTable), 190);  // holds no translation
    MenuDriver driver;
    ASSERT_EQ(load(driver, tree), NavResult::Done);
    const struct {
        std::int32_t lookup;
        std::u16string text;
    } cases[] = {
        {kTitleName, u"Film"},
        {190, u""},
        {0, u""},
        {-1, u""},
        {999, u""},
        // Any node will do: the Translations below the title's lookup are found from the whole table.
        {kTable, u"Film"},
    };
    // Ids that name nothing (0, -1 and 999) give an empty text and no failure, so a caller cannot
    // tell them from a lookup without translations.
    for (const auto& c : cases) EXPECT_EQ(driver.translationText(c.lookup, u"fr"), c.text) << c.lookup;
}

TEST(Catalogue, NameCapacityCountsCharactersWithoutTheTerminator) {
    MenuTree tree = test::demoTree();
    // These are the translations that the default language of the menus picks, five and six
    // characters long. Each is tried at exactly its own length and at one less.
    tree.node<Translation>(kAudioEnName * 10 + 1).setText(u"Abcde");
    tree.node<Translation>(kAudioFrName * 10 + 1).setText(u"Abcdef");
    MenuDriver driver;
    ASSERT_EQ(load(driver, tree), NavResult::Done);
    ASSERT_EQ(driver.seekTitle(1), NavResult::Done);
    const struct {
        std::int32_t n, capacity;
        bool fits;
        std::u16string name;
    } cases[] = {
        {1, 5, true, u"Abcde"}, {1, 4, false, u""},  {2, 5, false, u""},  {2, 6, true, u"Abcdef"},
        {3, 20, false, u""},    {0, 20, false, u""}, {1, -1, false, u""},
    };
    for (const auto& c : cases) {
        // Filled with x so that untouched positions can be seen. "Abcde" with capacity 5 writes
        // six characters, the last being the terminator, and the seventh must still be x.
        std::u16string buffer(10, u'x');
        EXPECT_EQ(driver.audioTrackName(c.n, buffer.data(), c.capacity), c.fits) << c.n << " in " << c.capacity;
        if (c.fits) {
            EXPECT_EQ(buffer.substr(0, c.name.size() + 1), c.name + u'\0');
            EXPECT_EQ(buffer[c.name.size() + 1], u'x');
        } else {
            // A name that does not fit is not cut short: the call returns false and writes
            // nothing, not even a terminator.
            EXPECT_EQ(buffer, std::u16string(10, u'x')) << "untouched";
        }
    }
    EXPECT_FALSE(driver.audioTrackName(1, nullptr, 5));
}

TEST(Catalogue, WhileAMenuIsShownOnlyTheTitlesAreListed) {
    MenuDriver driver;
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    // The x in front shows below that the failed name calls left the buffer alone.
    char16_t buffer[32] = {u'x'};
    EXPECT_EQ(driver.chapterCount(), 0);
    EXPECT_FALSE(driver.audioTrackName(1, buffer, 31));
    EXPECT_FALSE(driver.subtitleTrackName(1, buffer, 31));
    EXPECT_FALSE(driver.chapterName(1, buffer, 31));
    EXPECT_EQ(buffer[0], u'x');
    EXPECT_EQ(driver.chapterIdByNumber(1), -1);
    EXPECT_EQ(driver.audioTrackIdByNumber(1), -1);
    EXPECT_EQ(driver.setAudioTrackById(kAudioFr), NavResult::NoTarget);
    // Zero means that no title is playing. A playing title that is missing from the catalogue
    // gives -1 instead, as a later test shows.
    EXPECT_EQ(driver.currentTitleNumber(), 0);
    CatalogEntry entry;
    EXPECT_EQ(driver.currentTitle(entry), NavResult::NotReady);
    EXPECT_EQ(driver.titleCount(), 1);
    EXPECT_TRUE(driver.titleName(1, buffer, 31));
    EXPECT_EQ(std::u16string(buffer), u"Feature");
}

TEST(Catalogue, TrackCataloguesListCodesAndFallBackToTheFirstChapter) {
    MenuTree tree = test::demoTree();
    // Title 200 gets different audio in its two chapters: 203 and 204 in the first, 206 in the
    // second. Its audio catalogue must hold 203 and 204 and leave out 206.
    auto& second = tree.add<Title>(tree.node<Media>(kMedia), 200);
    auto& first = tree.add<Chapter>(second, 201);
    tree.track(first, 202, kTitleSource, u"00dc", 0, 9);
    tree.track(first, 203, kTitleSource, u"01wb", 0, 1, u"en");
    tree.track(first, 204, kTitleSource, u"02wb", 0, 1, u"fr");
    auto& later = tree.add<Chapter>(second, 205);
    tree.track(later, 206, kTitleSource, u"03wb", 0, 1, u"de");
    MenuDriver driver;
    ASSERT_EQ(load(driver, tree), NavResult::Done);

    Catalog catalog;
    ASSERT_EQ(driver.audioTrackCatalog(200, catalog), NavResult::Done);
    EXPECT_EQ(idsOf(catalog), (std::vector<std::int32_t>{203, 204}));
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog[1].code, std::optional<std::string>("02wb"));
    ASSERT_EQ(driver.audioTrackCatalog(kTitle, catalog), NavResult::Done);
    EXPECT_EQ(idsOf(catalog), (std::vector<std::int32_t>{kAudioEn, kAudioFr}));
    ASSERT_EQ(driver.subtitleTrackCatalog(kTitle, catalog), NavResult::Done);
    EXPECT_EQ(idsOf(catalog), (std::vector<std::int32_t>{kSubEn, kSubFr}));
    // The first chapter of title 200 has video and audio but no subtitles. That is an empty list
    // with Done, not an error.
    ASSERT_EQ(driver.subtitleTrackCatalog(200, catalog), NavResult::Done);
    EXPECT_TRUE(catalog.empty());
    ASSERT_EQ(driver.titleCatalog(catalog), NavResult::Done);
    EXPECT_EQ(idsOf(catalog), (std::vector<std::int32_t>{kTitle, 200}));
    EXPECT_FALSE(catalog[0].code.has_value());
    ASSERT_EQ(driver.chapterCatalog(200, catalog), NavResult::Done);
    EXPECT_EQ(idsOf(catalog), (std::vector<std::int32_t>{201, 205}));
    // An id that names no catalogued title.
    ASSERT_EQ(driver.chapterCatalog(kChapter1, catalog), NavResult::Done);
    EXPECT_TRUE(catalog.empty());

    // Starting the second title moves the lookups by number over to it, so audio track 2 is now
    // 204 and no longer the French track of the demo title.
    ASSERT_EQ(driver.seekTitle(2), NavResult::Done);
    EXPECT_EQ(driver.audioTrackIdByNumber(2), 204);
    EXPECT_EQ(driver.currentTitleNumber(), 2);
}

// An id of -1 switches a kind off, and its code then drops out of the play list. An id of the
// wrong kind gives NotFound and leaves the default codes 01wb and 03sb in place.
TEST(Catalogue, TrackSwitchByIdChangesTheNextStartOfTheTitle) {
    const struct {
        const char* name;
        bool audio;
        std::int32_t trackId;
        NavResult result;
        std::vector<std::string> codes;  // of the title's next play list
    } cases[] = {
        {"audio off", true, -1, NavResult::Done, {"00dc", "03sb"}},
        {"French audio", true, kAudioFr, NavResult::Done, {"00dc", "02wb", "03sb"}},
        {"subtitle off", false, -1, NavResult::Done, {"00dc", "01wb"}},
        {"French subtitles", false, kSubFr, NavResult::Done, {"00dc", "01wb", "04sb"}},
        {"a subtitle is no audio track", true, kSubFr, NavResult::NotFound, {"00dc", "01wb", "03sb"}},
        {"not a track", true, kChapter1, NavResult::NotFound, {"00dc", "01wb", "03sb"}},
    };
    for (const auto& c : cases) {
        MenuDriver driver;
        ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
        ASSERT_EQ(driver.seekTitle(1), NavResult::Done);
        EXPECT_EQ(c.audio ? driver.setAudioTrackById(c.trackId) : driver.setSubtitleTrackById(c.trackId), c.result)
            << c.name;
        // The chapter seek and the second title seek start the title again, and the play list read
        // below belongs to that new start.
        ASSERT_EQ(driver.seekChapter(1), NavResult::Done);
        ASSERT_EQ(driver.seekTitle(1), NavResult::Done);
        const PlayListSlot list = driver.playList();
        // Stops here if the slot is empty, since the loop below dereferences it.
        ASSERT_TRUE(list.has_value());
        std::vector<std::string> codes;
        for (const PlayItem& item : *list) codes.push_back(item.trackCode);
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    MenuDriver driver;
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    ASSERT_EQ(driver.seekTitle(1), NavResult::Done);
    ASSERT_EQ(driver.setAudioTrackById(-1), NavResult::Done);
    // Off is stored as the text "none", so it can be told from a title whose audio was never
    // chosen.
    EXPECT_EQ(driver.audioChoice(kTitle), "none");
}

TEST(Catalogue, TrackSwitchByNumberIgnoresNumbersThatNameNoTrack) {
    MenuDriver driver;
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    // With no title playing the answer is NoTarget, while a bad number during a title gives
    // NotFound.
    EXPECT_EQ(driver.setAudioTrackByNumber(2), NavResult::NoTarget);
    ASSERT_EQ(driver.seekTitle(1), NavResult::Done);
    // The steps share one driver, so each row starts from the choices left by the rows before it.
    // After audio 2 is chosen, the failing numbers 3 and 0 must leave 02wb standing, and a
    // subtitle switch must not disturb the audio choice.
    const struct {
        bool audio;
        std::int32_t n;
        NavResult result;
        std::string audioChoice, subtitleChoice;
    } steps[] = {
        {true, 2, NavResult::Done, "02wb", "03sb"},      {true, 3, NavResult::NotFound, "02wb", "03sb"},
        {true, 0, NavResult::NotFound, "02wb", "03sb"},  {false, 2, NavResult::Done, "02wb", "04sb"},
        {false, 9, NavResult::NotFound, "02wb", "04sb"}, {true, 1, NavResult::Done, "01wb", "04sb"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.audio ? driver.setAudioTrackByNumber(step.n) : driver.setSubtitleTrackByNumber(step.n),
                  step.result)
            << step.n;
        EXPECT_EQ(driver.audioChoice(kTitle), step.audioChoice) << step.n;
        EXPECT_EQ(driver.subtitleChoice(kTitle), step.subtitleChoice) << step.n;
    }
}

TEST(Catalogue, PlayingTitleThatIsNotCatalogued) {
    MenuTree tree = test::demoTree();
    // A title placed below another title instead of directly below the media node. It can be
    // played but does not enter the catalogue.
    auto& nested = tree.add<Title>(tree.node<Title>(kTitle), 210);
    tree.track(nested, 211, kTitleSource, u"00dc", 0, 5);
    auto& action = tree.add<Action>(tree.node<ButtonMenu>(kPlayButton), 212);
    // The play button now runs the new action, so select() starts title 210 without a catalogue
    // number.
    tree.node<ButtonMenu>(kPlayButton).setSelectAction(212);
    tree.play(action, 213, 210, 210);
    MenuDriver driver;
    ASSERT_EQ(load(driver, tree), NavResult::Done);
    ASSERT_EQ(driver.select(), NavResult::Done);
    EXPECT_EQ(driver.currentTitleId(), 210);
    EXPECT_EQ(driver.currentTitleNumber(), -1);
    EXPECT_EQ(driver.chapterCount(), 0);
    CatalogEntry entry;
    // The playing title is still reported by its id, with an empty name, because this does not
    // depend on its place in the catalogue.
    ASSERT_EQ(driver.currentTitle(entry), NavResult::Done);
    EXPECT_EQ(entry.id, 210);
    EXPECT_EQ(entry.name, u"");
    // No selection record: a switch cannot be stored.
    EXPECT_EQ(driver.setAudioTrackById(-1), NavResult::BadReference);
}

TEST(Catalogue, WithoutMediaNothingIsCatalogued) {
    MenuTree tree;
    tree.menu(tree.language(2, u"en", 3), 3, -1, -1, -1);
    MenuDriver driver;
    // The load reports the missing media, yet the driver must go on answering the calls below.
    ASSERT_EQ(load(driver, tree), NavResult::BadReference);
    // Starts with an old entry, to show that a failed request empties the list and does not leave
    // stale results with the caller.
    Catalog catalog{CatalogEntry{u"stale", std::nullopt, 1}};
    EXPECT_EQ(driver.titleCatalog(catalog), NavResult::BadReference);
    EXPECT_TRUE(catalog.empty());
    EXPECT_EQ(driver.chapterCatalog(1, catalog), NavResult::BadReference);
    EXPECT_EQ(driver.audioTrackCatalog(1, catalog), NavResult::BadReference);
    // Minus one marks a count that could not be taken, as opposed to zero for an empty list.
    EXPECT_EQ(driver.titleCount(), -1);
    EXPECT_EQ(driver.titleIdByNumber(1), -1);
    char16_t buffer[8];
    EXPECT_FALSE(driver.titleName(1, buffer, 7));
    EXPECT_EQ(driver.seekTitle(1), NavResult::NoTarget);
}

}  // namespace
}  // namespace vexo
