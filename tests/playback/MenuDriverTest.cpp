/*
 * Drives a MenuDriver through the demo tree and checks what a player could ask of it after each
 * event: result code, menu, button, play kind and play list. Most cases load a tree, send events
 * such as down(), select() or seekTitle(), and read the answers. The driver keeps its state
 * between events, so the order of calls within a test matters, and a test's later checks rest on
 * its earlier steps. Trees are altered before load(), because the driver receives the written
 * chunk. The last group covers the default languages, whose setters also print to the console.
 */
#include "playback/MenuDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuFixture.h"
#include "support/Console.h"

namespace vexo {
namespace {

using namespace test::demo;
using test::MenuTree;

using test::load;

// Everything the play list queries answer, in one value.
struct Answers {
    // The field order is fixed by answers() and by the expected values in the tests, which fill
    // this struct by position; a field moved here must move there too.
    bool video, audio, subtitle;
    std::int32_t videoStream, audioStream, subtitleStream;
    std::int32_t videoStart, videoEnd, audioStart, audioEnd, subtitleStart, subtitleEnd;
    std::int64_t segment;

    // EXPECT_EQ needs this; it compares member by member, so one wrong query fails the whole
    // check.
    bool operator==(const Answers&) const = default;
};

// gtest prints a failed comparison through this operator. The flags come out as digits, so the
// loaded main menu reads "111 streams 0,1,2 frames 0..99 0..-1 0..0 at 1000".
std::ostream& operator<<(std::ostream& out, const Answers& a) {
    return out << a.video << a.audio << a.subtitle << " streams " << a.videoStream << "," << a.audioStream << ","
               << a.subtitleStream << " frames " << a.videoStart << ".." << a.videoEnd << " " << a.audioStart << ".."
               << a.audioEnd << " " << a.subtitleStart << ".." << a.subtitleEnd << " at " << a.segment;
}

Answers answers(const MenuDriver& d) {
    return {d.hasVideo(),           d.hasAudio(),         d.hasSubtitle(),    d.videoStream(),     d.audioStream(),
            d.subtitleStream(),     d.videoStartFrame(),  d.videoEndFrame(),  d.audioStartFrame(), d.audioEndFrame(),
            d.subtitleStartFrame(), d.subtitleEndFrame(), d.segmentPosition()};
}

// With no play list a stream or frame query answers -1, but the segment position answers 0.
constexpr Answers kNothing{false, false, false, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0};

TEST(MenuDriver, PlayListQueriesReadTheStoredList) {
    MenuTree tree = test::demoTree();
    // The track and the title's default are changed together, so that the default still names this
    // track.
    tree.node<MediaTrack>(kSubEn).setTrackID(u"x3sb");  // a stream number that is no number
    tree.node<Title>(kTitle).setDefaultSubtitleTrack(u"x3sb");
    MenuDriver driver;
    EXPECT_EQ(answers(driver), kNothing);

    ASSERT_EQ(load(driver, tree), NavResult::Done);
    EXPECT_EQ(driver.playKind(), PlayKind::Menu);
    // The streams come from the track ids 00dc, 01wb and 02sb. The main audio is given in seconds,
    // 0 to 4, not in frames, so its frame range reads 0..-1.
    EXPECT_EQ(answers(driver), (Answers{true, true, true, 0, 1, 2, 0, 99, 0, -1, 0, 0, kOffsetA}));

    // Moves from the play button to the chapters button, whose highlight is frame 1 of the same
    // subtitle stream.
    ASSERT_EQ(driver.down(), NavResult::Done);
    EXPECT_EQ(driver.playKind(), PlayKind::InPlace);
    // Only the highlight: the segment is that of the first item, the highlight's.
    EXPECT_EQ(answers(driver), (Answers{false, false, true, -1, -1, 2, -1, -1, -1, -1, 1, 1, kOffsetA}));

    // Nothing to do: the old list is gone all the same, the kind stays.
    EXPECT_EQ(driver.left(), NavResult::NothingToDo);
    EXPECT_EQ(answers(driver), kNothing);
    EXPECT_FALSE(driver.playList().has_value());
    EXPECT_EQ(driver.playKind(), PlayKind::InPlace);

    // Goes back to the play button first, since select() on the chapters button would open the
    // chapter menu instead.
    ASSERT_EQ(driver.up(), NavResult::Done);
    ASSERT_EQ(driver.select(), NavResult::Done);
    EXPECT_EQ(driver.playKind(), PlayKind::Title);
    // The track x3sb counts as a subtitle but yields no stream number, hence true beside -1. The
    // end frames are -1 because the title's tracks set no end frame.
    EXPECT_EQ(answers(driver), (Answers{true, true, true, 0, 1, -1, 0, -1, 0, -1, 0, -1, kTitleOffset}));
}

TEST(MenuDriver, FailedLoadLeavesNothingToPlay) {
    MenuTree newer = test::demoTree();
    newer.root().setMenuVersion(2);
    MenuDriver driver;
    // A good load comes first, so the checks below show that the failed one also discards the
    // earlier model and play list.
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    EXPECT_EQ(load(driver, newer), NavResult::UnsupportedVersion);
    EXPECT_EQ(answers(driver), kNothing);
    EXPECT_FALSE(driver.hasModel());
    // Without a model the callback still runs and is handed a null pointer; its own result is
    // passed back.
    EXPECT_TRUE(driver.withModel([](const VexoMediaManager* model) { return model == nullptr; }));
    EXPECT_EQ(driver.select(), NavResult::NotReady);
    EXPECT_FALSE(driver.hasRootMenu());
    EXPECT_FALSE(driver.hasTitleMenu());
}

TEST(MenuDriver, RootAndTitleMenuAvailability) {
    // The demo sets no root menu id, yet a root menu is reported. Its one title menu is French,
    // yet it is reported with English loaded: the query looks beyond the current language, whereas
    // titleMenu() fails there.
    const struct {
        const char* name;
        void (*change)(MenuTree&);
        std::string_view language;
        bool root, title;
    } cases[] = {
        {"demo", [](MenuTree&) {}, "", true, true},
        // The root menu id counts even when it names no menu.
        {"root names nothing", [](MenuTree& t) { t.node<LanguageMenus>(kEnglish).setRootMenuID(999); }, "", true, true},
        {"no title menu", [](MenuTree& t) { t.node<VexoMediaMenu>(kFrenchMenu).setMenuType(u"chapter"); }, "", true,
         false},
    };
    for (const auto& c : cases) {
        // A new tree for each case keeps one case's change out of the next.
        MenuTree tree = test::demoTree();
        c.change(tree);
        MenuDriver driver;
        ASSERT_EQ(load(driver, tree, c.language), NavResult::Done) << c.name;
        EXPECT_EQ(driver.hasRootMenu(), c.root) << c.name;
        EXPECT_EQ(driver.hasTitleMenu(), c.title) << c.name;
    }
}

TEST(MenuDriver, RootMenuAndTitleMenuEvents) {
    MenuDriver driver;
    EXPECT_EQ(driver.rootMenu(), NavResult::NotReady);
    EXPECT_EQ(driver.titleMenu(), NavResult::NotReady);

    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    ASSERT_EQ(driver.select(), NavResult::Done);
    ASSERT_EQ(driver.navigationState(), NavigationState::TitlePlaying);
    // The English menus name no root menu, so the starting menu is shown with its starting button.
    EXPECT_EQ(driver.rootMenu(), NavResult::Done);
    EXPECT_EQ(driver.playKind(), PlayKind::Menu);
    EXPECT_EQ(driver.navigationState(), NavigationState::MenuShown);
    EXPECT_EQ(driver.currentMenuId(), kMainMenu);
    EXPECT_EQ(driver.currentButtonId(), kPlayButton);
    EXPECT_EQ(driver.videoStartFrame(), 0);

    // The title menu is French; the English menus cannot show it.
    EXPECT_EQ(driver.titleMenu(), NavResult::MenuFailed);
    // A failed event drops the play list but leaves the current menu as it was.
    EXPECT_FALSE(driver.playList().has_value());
    EXPECT_EQ(driver.currentMenuId(), kMainMenu);

    ASSERT_EQ(load(driver, test::demoTree(), "fr"), NavResult::Done);
    EXPECT_EQ(driver.titleMenu(), NavResult::Done);
    EXPECT_EQ(driver.currentMenuId(), kFrenchMenu);
    EXPECT_EQ(driver.segmentPosition(), kOffsetB);
}

TEST(MenuDriver, ChapterAndTitleJumpsByNumber) {
    MenuDriver driver;
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    // No title plays yet: there are no chapters to jump to.
    EXPECT_EQ(driver.seekChapter(1), NavResult::NoTarget);
    EXPECT_FALSE(driver.playList().has_value());

    // The steps share one driver and must keep this order: title 1 has to play before a chapter
    // can be found. Numbers count from 1, so with one title and three chapters 0, 2 and 4 miss
    // where shown. Chapter 3 starts at frame 200, chapter 2 at 100.
    const struct {
        bool chapter;
        std::int32_t n;
        NavResult result;
        std::int32_t videoStart;
    } steps[] = {
        {false, 0, NavResult::NoTarget, -1}, {false, 2, NavResult::NoTarget, -1}, {false, 1, NavResult::Done, 0},
        {true, 3, NavResult::Done, 200},     {true, 2, NavResult::Done, 100},     {true, 4, NavResult::NoTarget, -1},
        {true, 0, NavResult::NoTarget, -1},  {true, -1, NavResult::NoTarget, -1},
    };
    for (const auto& step : steps) {
        const NavResult result = step.chapter ? driver.seekChapter(step.n) : driver.seekTitle(step.n);
        EXPECT_EQ(result, step.result) << (step.chapter ? "chapter " : "title ") << step.n;
        EXPECT_EQ(driver.videoStartFrame(), step.videoStart) << (step.chapter ? "chapter " : "title ") << step.n;
    }
    // The failed jumps at the end of the table emptied the play list but did not leave the title.
    EXPECT_EQ(driver.currentTitleId(), kTitle);
    EXPECT_EQ(driver.playKind(), PlayKind::Title);
}

TEST(MenuDriver, MenuEndedAfterATitleShowsTheRootMenu) {
    MenuTree tree = test::demoTree();
    // Removes the tree's one title menu, so that the end of the title has just the root menu to go
    // to.
    tree.node<VexoMediaMenu>(kFrenchMenu).setMenuType(u"other");
    MenuDriver driver;
    EXPECT_EQ(driver.menuEnded(), NavResult::NotReady);
    ASSERT_EQ(load(driver, tree), NavResult::Done);
    ASSERT_EQ(driver.seekTitle(1), NavResult::Done);
    EXPECT_EQ(driver.menuEnded(), NavResult::Done);
    EXPECT_EQ(driver.navigationState(), NavigationState::MenuShown);
    EXPECT_EQ(driver.currentMenuId(), kMainMenu);
    EXPECT_EQ(driver.playKind(), PlayKind::Menu);
}

TEST(MenuDriver, PointerEvents) {
    MenuDriver driver;
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    // The audio button covers 10 to 110 across and 70 to 90 down, so (20, 75) lies inside it; its
    // highlight is frame 2.
    EXPECT_EQ(driver.pointerMove(20, 75), NavResult::Done);
    EXPECT_EQ(driver.currentButtonId(), kAudioButton);
    EXPECT_EQ(driver.subtitleStartFrame(), 2);
    // No button's rectangle holds (0, 0), and the miss clears the play list the move had made.
    EXPECT_EQ(driver.pointerClick(0, 0), NavResult::NothingToDo);
    EXPECT_FALSE(driver.playList().has_value());
    // The audio button only changes the track choice.
    EXPECT_EQ(driver.pointerClick(20, 75), NavResult::NothingToDo);
    EXPECT_EQ(driver.audioChoice(kTitle), "02wb");
}

// ---- default languages --------------------------------------------------------------------------------

TEST(MenuDriver, DefaultLanguagesAreLowerCasedAnnouncedAndGivenBack) {
    // The expected strings are built with an explicit length of 2, because a plain literal would
    // stop at the first zero. Longer codes are cut: "Eng" is stored as "en".
    const struct {
        const char* given;
        std::string stored;  // both places of the buffer
    } cases[] = {{"DE", std::string("de", 2)},
                 {"Eng", std::string("en", 2)},
                 {"f", std::string("f\0", 2)},
                 {"", std::string("\0\0", 2)}};
    for (const auto& c : cases) {
        CapturingConsoleSink console;
        ScopedConsoleSink scope(&console);
        MenuDriver driver;
        EXPECT_EQ(driver.setDefaultAudioLanguage(c.given), kS_OK);
        EXPECT_EQ(driver.setDefaultSubtitleLanguage(c.given), kS_OK);
        // Going through c_str() cuts at the first zero, as the printed text does: "f" shows one
        // letter, the empty code none.
        const std::string shown(c.stored.c_str());
        EXPECT_EQ(console.text(), "default audio lang: " + shown + "\ndefault subtitle lang: " + shown + "\n");
        // The third place is a marker that shows whether a getter writes past its two characters.
        char audio[3] = {'x', 'x', 'x'};
        char subtitle[3] = {'x', 'x', 'x'};
        EXPECT_EQ(driver.getDefaultAudioLanguage(audio), kS_OK);
        EXPECT_EQ(driver.getDefaultSubtitleLanguage(subtitle), kS_OK);
        EXPECT_EQ(std::string(audio, 2), c.stored) << c.given;
        EXPECT_EQ(std::string(subtitle, 2), c.stored) << c.given;
        EXPECT_EQ(audio[2], 'x') << "no terminator is written";
    }
}

TEST(MenuDriver, DefaultLanguageNullPointers) {
    CapturingConsoleSink console;
    ScopedConsoleSink scope(&console);
    MenuDriver driver;
    EXPECT_EQ(driver.setDefaultAudioLanguage(nullptr), kE_POINTER);
    EXPECT_EQ(driver.setDefaultSubtitleLanguage(nullptr), kE_POINTER);
    EXPECT_EQ(driver.getDefaultAudioLanguage(nullptr), kE_POINTER);
    EXPECT_EQ(driver.getDefaultSubtitleLanguage(nullptr), kE_POINTER);
    // A rejected call announces nothing either.
    EXPECT_EQ(console.text(), "");
}

TEST(MenuDriver, DefaultLanguagesChooseTheTitlesTracks) {
    CapturingConsoleSink console;
    ScopedConsoleSink scope(&console);
    MenuDriver driver;
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    // Set after loading, the language changes the title's track choice at once, and the upper case
    // code still matches the track's "fr".
    EXPECT_EQ(driver.setDefaultAudioLanguage("FR"), kS_OK);
    EXPECT_EQ(driver.setDefaultSubtitleLanguage("fr"), kS_OK);
    EXPECT_EQ(driver.audioChoice(kTitle), "02wb");
    EXPECT_EQ(driver.subtitleChoice(kTitle), "04sb");
    ASSERT_EQ(driver.seekTitle(1), NavResult::Done);
    EXPECT_EQ(driver.audioStream(), 2);
    EXPECT_EQ(driver.subtitleStream(), 4);
}

TEST(MenuDriver, DefaultLanguageSetBeforeLoadingIsKeptButNotApplied) {
    CapturingConsoleSink console;
    ScopedConsoleSink scope(&console);
    MenuDriver driver;
    EXPECT_EQ(driver.setDefaultAudioLanguage("fr"), kS_OK);
    ASSERT_EQ(load(driver, test::demoTree()), NavResult::Done);
    // The title's own default track stands, since loading does not consult the language set
    // earlier.
    EXPECT_EQ(driver.audioChoice(kTitle), "01wb");
    char buffer[2] = {};
    ASSERT_EQ(driver.getDefaultAudioLanguage(buffer), kS_OK);
    EXPECT_EQ(std::string(buffer, 2), "fr");
}

}  // namespace
}  // namespace vexo
