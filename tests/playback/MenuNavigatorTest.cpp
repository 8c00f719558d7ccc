/*
 * Drives MenuNavigator through its public calls on small menu trees built in memory. Many tests
 * take the demo tree, change a node or two, load it through a Session and then compare the
 * returned NavResult, the play list, the play kind and the navigator's current menu, button and
 * state. The play list and the kind belong to the caller and outlive a call, so a check can tell a
 * value that a call wrote from one it left alone. A tree reaches the navigator either as
 * serialized bytes or as a finished model. Parameterized suites hold the variants that share one
 * sequence of calls, while longer sequences have tests of their own.
 */
#include "playback/MenuNavigator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuFixture.h"

namespace vexo {
namespace {

using namespace test::demo;
using test::item;
using test::MenuTree;

// A navigator with the caller's play list and play kind.
struct Session {
    MenuNavigator nav;
    PlayListSlot list;
    // Starts as Title so that a load which enters a menu can be seen to write PlayKind::Menu.
    PlayKind kind = PlayKind::Title;

    // Serializes the tree instead of handing it over, so a test may change the same tree and load
    // it again. The bytes live only until this call returns, and the tests go on querying the
    // navigator afterwards, so the loaded model must not point into them.
    NavResult load(const MenuTree& tree, std::string_view language = "") {
        const std::vector<std::byte> bytes = tree.chunk();
        return nav.loadMenu(bytes, language, list, kind);
    }
    // For models that no menu chunk can carry (track ids longer than four characters, odd tags).
    NavResult adopt(MenuTree& tree, std::string_view language = "") {
        // release() gives the tree's model away. Changes to the tree must therefore come before
        // this call, and the tests that use it do not touch the tree afterwards.
        return nav.loadModel(tree.release(), language, list, kind);
    }
};

// ---- loading ----------------------------------------------------------------------------------------

struct LanguageCase {
    std::u16string defaultLanguage;
    std::string preferred;
    std::u16string chosen;
    std::int32_t startingMenu;
};

class LoadLanguage : public ::testing::TestWithParam<LanguageCase> {};

// The menu id and the menu object are checked separately because the navigator offers both, and
// they must name the same menu. The null check is an ASSERT since the next line dereferences the
// pointer.
TEST_P(LoadLanguage, PreferredThenDefaultThenFirstLanguage) {
    const LanguageCase& c = GetParam();
    Session s;
    ASSERT_EQ(s.load(test::demoTree(c.defaultLanguage), c.preferred), NavResult::Done);
    EXPECT_EQ(s.nav.currentLanguage(), c.chosen);
    EXPECT_EQ(s.nav.currentMenuId(), c.startingMenu);
    ASSERT_NE(s.nav.currentMenu(), nullptr);
    EXPECT_EQ(s.nav.currentMenu()->getObjectID(), c.startingMenu);
}

// With default fr, preferred en gives en and preferred de gives de, but preferred it falls back to
// fr because the tree has no Italian menus. When neither language is in the tree, the English
// menus are chosen, and their starting menu kMainMenu is entered.
INSTANTIATE_TEST_SUITE_P(
    MenuNavigator, LoadLanguage,
    ::testing::Values(LanguageCase{u"fr", "", u"fr", kFrenchMenu}, LanguageCase{u"fr", "en", u"en", kMainMenu},
                      LanguageCase{u"fr", "de", u"de", kGermanMenu}, LanguageCase{u"fr", "it", u"fr", kFrenchMenu},
                      LanguageCase{u"", "it", u"en", kMainMenu}, LanguageCase{u"it", "", u"en", kMainMenu}));

TEST(MenuNavigator, LoadEntersTheStartingMenuWithItsMediaAndFirstHighlight) {
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    EXPECT_EQ(s.kind, PlayKind::Menu);
    EXPECT_EQ(s.nav.navigationState(), NavigationState::MenuShown);
    EXPECT_EQ(s.nav.currentButtonId(), kPlayButton);
    ASSERT_TRUE(s.list.has_value());
    // The order is part of the comparison: background video, background audio, then the highlight
    // of the starting button. Video is given as frames 0 to 99, audio as 0.0 to 4.0 with -1 for
    // the last frame, and a highlight is one single frame, here frame 0 for the play button.
    EXPECT_EQ(*s.list, (PlayList{item("00dc", 0, 99, kOffsetA), item("01wb", 0, -1, kOffsetA, 0.0, 4.0),
                                 item("02sb", 0, 0, kOffsetA)}));
}

TEST(MenuNavigator, LoadBuildsOneSelectionPerDirectTitleFromItsDefaults) {
    MenuTree tree = test::demoTree();
    auto& second = tree.add<Title>(tree.node<Media>(kMedia), 90);
    second.setDefaultAudioTrack(u"05wbXX");  // cut to a track code's length
    tree.add<Title>(second, 91);             // nested: no record of its own
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    // Three titles give two records: kTitle and 90 hang directly below the media node and keep
    // that order, while 91 sits below 90. The count is an ASSERT because the lines below index
    // both records.
    ASSERT_EQ(s.nav.selections().size(), 2u);
    EXPECT_EQ(s.nav.selections()[0].titleId, kTitle);
    EXPECT_EQ(s.nav.selections()[0].audioCode, "01wb");
    EXPECT_EQ(s.nav.selections()[0].subtitleCode, "03sb");
    EXPECT_EQ(s.nav.selections()[1].titleId, 90);
    EXPECT_EQ(s.nav.selections()[1].audioCode, "05wb");
    EXPECT_EQ(s.nav.selections()[1].subtitleCode, "");
}

// One way to break the demo tree and what the load then reports. The change is a plain function
// pointer, so the lambdas in the table cannot capture anything. menuFound separates failures
// before a menu is entered from failures while the entered menu is being set up.
struct LoadFailureCase {
    const char* name;
    void (*change)(MenuTree&);
    NavResult result;
    bool menuFound;
};

class LoadFailure : public ::testing::TestWithParam<LoadFailureCase> {};

// Goes through adopt() because one case needs a five-character track id. A load that fails on the
// tree's contents still keeps the model, unlike a chunk that cannot be read, after which model()
// is null. The state is checked only where no menu was found.
TEST_P(LoadFailure, EndsWithItsResultAndNothingToPlay) {
    const LoadFailureCase& c = GetParam();
    MenuTree tree = test::demoTree();
    c.change(tree);
    Session s;
    EXPECT_EQ(s.adopt(tree), c.result);
    EXPECT_NE(s.nav.model(), nullptr);
    EXPECT_EQ(s.nav.currentMenu() != nullptr, c.menuFound);
    EXPECT_FALSE(s.list.has_value());
    if (!c.menuFound) {
        EXPECT_EQ(s.nav.navigationState(), NavigationState::NothingLoaded);
    }
}

// The split follows the point of failure. A missing language, media node or starting menu leaves
// no current menu, whereas a bad entry action, end action or background track is met only after
// the menu was found, so currentMenu() is set although the load reports BadReference.
INSTANTIATE_TEST_SUITE_P(
    MenuNavigator, LoadFailure,
    ::testing::Values(LoadFailureCase{"NoLanguageMenus",
                                      [](MenuTree& t) {
                                          // The three language nodes are renamed together, because
                                          // with one of them left the choice of language would
                                          // fall back to it and the load would go on.
                                          for (std::int32_t id : {kEnglish, kFrench, kGerman})
                                              t.node<LanguageMenus>(id).setTagName(u"Gone");
                                      },
                                      NavResult::NoLanguageMenus, false},
                      LoadFailureCase{"NoMedia", [](MenuTree& t) { t.node<Media>(kMedia).setTagName(u"Gone"); },
                                      NavResult::BadReference, false},
                      LoadFailureCase{"StartingMenuNamesNothing",
                                      [](MenuTree& t) { t.node<LanguageMenus>(kEnglish).setStartingMenuID(999); },
                                      NavResult::MenuFailed, false},
                      LoadFailureCase{
                          "StartingMenuNamesAButton",
                          [](MenuTree& t) { t.node<LanguageMenus>(kEnglish).setStartingMenuID(kPlayButton); },
                          NavResult::MenuFailed, false},
                      LoadFailureCase{"EntryActionNamesNothing",
                                      [](MenuTree& t) { t.node<VexoMediaMenu>(kMainMenu).setEntryActionID(999); },
                                      NavResult::BadReference, true},
                      LoadFailureCase{"MenuWithoutMediaWhoseEndActionNamesNothing",
                                      [](MenuTree& t) {
                                          // Without background video and audio the menu has
                                          // nothing to play, so entering it performs its end
                                          // action at once. That action id names no node, and the
                                          // load fails through this path although the starting
                                          // menu itself is valid.
                                          auto& main = t.node<VexoMediaMenu>(kMainMenu);
                                          main.setBackgroundVideoID(-1);
                                          main.setBackgroundAudioID(-1);
                                          main.setEndActionID(999);
                                      },
                                      NavResult::BadReference, true},
                      LoadFailureCase{"BackgroundVideoIdTooLong",
                                      [](MenuTree& t) { t.node<MediaTrack>(kMainVideo).setTrackID(u"00dcx"); },
                                      NavResult::BadReference, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuNavigator, UnreadableChunksAreReportedNotThrown) {
    MenuTree newer = test::demoTree();
    newer.root().setMenuVersion(2);
    const std::vector<std::byte> good = test::demoTree().chunk();
    // A newer version has a result of its own, so a caller can tell it from damaged data; the
    // other chunks end in MenuFailed. The table holds the chunks by value, so they stay valid
    // throughout the loop.
    const struct {
        const char* name;
        std::vector<std::byte> chunk;
        NavResult result;
    } cases[] = {
        {"newer version", newer.chunk(), NavResult::UnsupportedVersion},
        {"empty", {}, NavResult::MenuFailed},
        {"cut short", std::vector<std::byte>(good.begin(), good.begin() + good.size() / 2), NavResult::MenuFailed},
        {"not a menu chunk", std::vector<std::byte>(40, std::byte{0x41}), NavResult::MenuFailed},
    };
    for (const auto& c : cases) {
        Session s;
        // A good load comes first so that the null checks prove something: the model, the menu and
        // the language of the earlier load must be gone, not merely never set.
        ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
        EXPECT_EQ(s.nav.loadMenu(c.chunk, "", s.list, s.kind), c.result) << c.name;
        EXPECT_EQ(s.nav.model(), nullptr) << c.name;
        EXPECT_EQ(s.nav.currentMenu(), nullptr) << c.name;
        EXPECT_EQ(s.nav.currentLanguageMenus(), nullptr) << c.name;
    }
}

TEST(MenuNavigator, ReloadingReplacesModelAndSelections) {
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    // Moves the choice away from the default 01wb. Finding 01wb again after the second load shows
    // that the records were rebuilt from the title defaults and not carried over.
    ASSERT_EQ(s.nav.setAudioChoice(kTitle, "02wb"), NavResult::Done);
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    EXPECT_EQ(s.nav.getAudioChoice(kTitle), "01wb");
    const std::vector<std::byte> bad(10, std::byte{0});
    EXPECT_EQ(s.nav.loadMenu(bad, "", s.list, s.kind), NavResult::MenuFailed);
    // Every later operation finds nothing to work on.
    EXPECT_EQ(s.nav.selectButton(s.list, s.kind), NavResult::NotReady);
    EXPECT_EQ(s.nav.moveDown(s.list, s.kind), NavResult::NotReady);
    EXPECT_EQ(s.nav.goToMenu(kMainMenu, s.list, s.kind), NavResult::NotReady);
    // The jump answers BadReference where the calls above answer NotReady, so testing for NotReady
    // alone does not detect that no menu is loaded.
    EXPECT_EQ(s.nav.playMediaObject(kTitle, s.list, s.kind), NavResult::BadReference);
}

// The entry action runs during the load, after the selection records were filled from the title
// defaults. Audio therefore ends as 02wb and not as the default 01wb, and subtitles as 04sb and
// not 03sb.
TEST(MenuNavigator, EntryActionOnLoadTakesOverTrackChoices) {
    MenuTree tree = test::demoTree();
    // Adding the node is not enough: the menu finds its entry action by id, so the id has to be
    // set on the menu as well.
    auto& entry = tree.add<Action>(tree.node<VexoMediaMenu>(kMainMenu), 95);
    tree.node<VexoMediaMenu>(kMainMenu).setEntryActionID(95);
    tree.select<AudioSelectAction>(entry, 96, kTitle, u"02wb");
    tree.select<SubtitleSelectAction>(entry, 97, kTitle, u"04sb");
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    EXPECT_EQ(s.nav.getAudioChoice(kTitle), "02wb");
    EXPECT_EQ(s.nav.getSubtitleChoice(kTitle), "04sb");
}

// Track choices are accepted in an entry action, but a menu jump is not. The target kChapterMenu
// is a valid menu, so the failure comes from the kind of child, and the load ends without a play
// list.
TEST(MenuNavigator, EntryActionWithAnotherKindOfChildFails) {
    MenuTree tree = test::demoTree();
    auto& entry = tree.add<Action>(tree.node<VexoMediaMenu>(kMainMenu), 95);
    tree.node<VexoMediaMenu>(kMainMenu).setEntryActionID(95);
    tree.goToMenu(entry, 96, kChapterMenu);
    Session s;
    EXPECT_EQ(s.load(tree), NavResult::BadReference);
    EXPECT_FALSE(s.list.has_value());
}

// ---- menus without media, transitions ------------------------------------------------------------------

TEST(MenuNavigator, MenuWithoutMediaPerformsItsEndActionOnEntry) {
    MenuTree tree = test::demoTree();
    // The -1 ids leave menu 98 without media. The load enters 98, finds nothing to play and
    // performs action 99, which plays kChapter3 of kTitle, so a successful load can end with a
    // title playing instead of a menu shown.
    auto& start = tree.menu(tree.node<LanguageMenus>(kEnglish), 98, -1, -1, -1);
    start.setEndActionID(99);
    tree.play(tree.add<Action>(start, 99), 100, kTitle, kChapter3);
    tree.node<LanguageMenus>(kEnglish).setStartingMenuID(98);
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    EXPECT_EQ(s.kind, PlayKind::Title);
    EXPECT_EQ(s.nav.navigationState(), NavigationState::TitlePlaying);
    ASSERT_TRUE(s.list.has_value());
    EXPECT_EQ(s.list->front(), item("00dc", 200, -1, kTitleOffset));
}

TEST(MenuNavigator, MenusWithoutMediaLeadingInACircleStopInsteadOfRecursing) {
    MenuTree tree = test::demoTree();
    auto& english = tree.node<LanguageMenus>(kEnglish);
    // Builds two menus that point at each other. Menu 98 has end action 99 whose child 100 goes to
    // 198, and menu 198 has end action 199 whose child 200 goes back to 98. Since neither has
    // media, entering one leads straight into the other, and the navigator has to break the chain
    // itself.
    for (auto [id, next] : {std::pair{98, 198}, std::pair{198, 98}}) {
        auto& m = tree.menu(english, id, -1, -1, -1);
        m.setEndActionID(id + 1);
        tree.goToMenu(tree.add<Action>(m, id + 1), id + 2, next);
    }
    english.setStartingMenuID(98);
    Session s;
    EXPECT_EQ(s.load(tree), NavResult::BadReference);
    EXPECT_FALSE(s.list.has_value());
}

TEST(MenuNavigator, TransitionToTheShownMenuKeepsTheButtonWithKindSameMenu) {
    MenuTree tree = test::demoTree();
    // The audio button's action goes back to its own menu.
    auto& action = tree.node<Action>(kAudioAction);
    // The action already holds an audio choice for 02wb, which the last check of this test
    // confirms. The jump is appended behind it, so both take effect and the jump, as the last
    // child, decides the result.
    tree.goToMenu(action, 47, kMainMenu);
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    ASSERT_EQ(s.nav.moveDown(s.list, s.kind), NavResult::Done);
    ASSERT_EQ(s.nav.moveDown(s.list, s.kind), NavResult::Done);
    ASSERT_EQ(s.nav.currentButtonId(), kAudioButton);
    EXPECT_EQ(s.nav.selectButton(s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.kind, PlayKind::SameMenu);
    EXPECT_EQ(s.nav.currentButtonId(), kAudioButton);
    ASSERT_TRUE(s.list.has_value());
    // Frame 2 is the highlight of the audio button. Had the menu been entered afresh, its starting
    // button would be highlighted again with frame 0.
    EXPECT_EQ(s.list->back(), item("02sb", 2, 2, kOffsetA));
    EXPECT_EQ(s.nav.getAudioChoice(kTitle), "02wb");
}

struct TransitionCase {
    const char* name;
    void (*change)(MenuTree&);
    std::int32_t target;
    NavResult result;
    PlayKind kind;
    std::int32_t menuAfter;
};

class Transition : public ::testing::TestWithParam<TransitionCase> {};

// The load leaves the kind at Menu, so the cases whose target is no menu expect Menu and kMainMenu
// as the values from before the call. The menu is checked by id and by object, since a transition
// has to move both together.
TEST_P(Transition, ChoosesKindBySegment) {
    const TransitionCase& c = GetParam();
    MenuTree tree = test::demoTree();
    c.change(tree);
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    EXPECT_EQ(s.nav.goToMenu(c.target, s.list, s.kind), c.result);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.nav.currentMenuId(), c.menuAfter);
    ASSERT_NE(s.nav.currentMenu(), nullptr);
    EXPECT_EQ(s.nav.currentMenu()->getObjectID(), c.menuAfter);
}

// The kind follows the background video's place. The chapter menu lies in the main menu's segment
// and can be switched to InPlace, while a menu in another segment or another language needs a
// fresh start with kind Menu. A menu jump can cross languages: kFrenchMenu is reached from the
// English menus.
INSTANTIATE_TEST_SUITE_P(
    MenuNavigator, Transition,
    ::testing::Values(TransitionCase{"SameSegmentSwitchesInPlace", [](MenuTree&) {}, kChapterMenu, NavResult::Done,
                                     PlayKind::InPlace, kChapterMenu},
                      TransitionCase{
                          "OtherSegmentStartsAfresh",
                          [](MenuTree& t) { t.node<VexoMediaMenu>(kChapterMenu).setBackgroundVideoID(kFrenchVideo); },
                          kChapterMenu, NavResult::Done, PlayKind::Menu, kChapterMenu},
                      TransitionCase{"DistinctSourcesAtOneOffsetAreOneSegment",
                                     [](MenuTree& t) {
                                         // Both changes are needed. The first puts the second
                                         // source at the offset of the first, and the next gives
                                         // the chapter menu a video from that second source.
                                         // InPlace then shows that segments are compared by file
                                         // offset and not by the identity of their source nodes.
                                         t.node<MediaSource>(kMenuSegmentB).setFileOffset(kOffsetA);
                                         t.node<VexoMediaMenu>(kChapterMenu).setBackgroundVideoID(kFrenchVideo);
                                     },
                                     kChapterMenu, NavResult::Done, PlayKind::InPlace, kChapterMenu},
                      // Nothing to compare the new menu's segment with: reported, though the new menu is entered.
                      TransitionCase{"FromAMenuWithoutVideoStartsAfresh",
                                     [](MenuTree& t) { t.node<VexoMediaMenu>(kMainMenu).setBackgroundVideoID(-1); },
                                     kChapterMenu, NavResult::NotReady, PlayKind::Menu, kChapterMenu},
                      TransitionCase{"AnotherLanguageStartsAfresh", [](MenuTree&) {}, kFrenchMenu, NavResult::Done,
                                     PlayKind::Menu, kFrenchMenu},
                      TransitionCase{"MissingMenuChangesNothing", [](MenuTree&) {}, 999, NavResult::MenuFailed,
                                     PlayKind::Menu, kMainMenu},
                      TransitionCase{"ButtonIsNoMenu", [](MenuTree&) {}, kChaptersButton, NavResult::MenuFailed,
                                     PlayKind::Menu, kMainMenu}),
    [](const auto& info) { return std::string(info.param.name); });

// NotReady from a transition does not mean that nothing happened. The chapter menu is current, its
// starting button is highlighted and the play list holds its video frames 100 to 199 with
// highlight frame 3. Only the comparison with the previous menu failed, as that menu has no video.
TEST(MenuNavigator, TransitionThatCannotCompareSegmentsKeepsTheNewMenusPlayList) {
    MenuTree tree = test::demoTree();
    tree.node<VexoMediaMenu>(kMainMenu).setBackgroundVideoID(-1);
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    EXPECT_EQ(s.nav.goToMenu(kChapterMenu, s.list, s.kind), NavResult::NotReady);
    EXPECT_EQ(s.nav.navigationState(), NavigationState::MenuShown);
    EXPECT_EQ(s.nav.currentButtonId(), kChapterButton);
    ASSERT_TRUE(s.list.has_value());
    EXPECT_EQ(*s.list, (PlayList{item("00dc", 100, 199, kOffsetA), item("02sb", 3, 3, kOffsetA)}));
    // The menu id follows the menu shown, so going back is a change of menu, not the same menu again.
    EXPECT_EQ(s.nav.goToMenu(kMainMenu, s.list, s.kind), NavResult::NotReady);
    // This time the menu being left has a video and the one entered has none. A missing video on
    // either side prevents the comparison, and the kind is then Menu.
    EXPECT_EQ(s.kind, PlayKind::Menu);
    EXPECT_EQ(s.nav.currentMenuId(), kMainMenu);
}

// Language, language node, current button and play list have to change together, otherwise later
// searches for a root or title menu would still look below the English node. The French video
// starts at kOffsetB while its highlight comes from kOffsetA, so the items of one list need not
// share an offset.
TEST(MenuNavigator, TransitionIntoAnotherLanguageChangesTheCurrentLanguage) {
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    ASSERT_EQ(s.nav.goToMenu(kFrenchMenu, s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.nav.currentLanguage(), u"fr");
    EXPECT_EQ(s.nav.currentLanguageMenus()->getObjectID(), kFrench);
    EXPECT_EQ(s.nav.currentButtonId(), kFrenchButton);
    EXPECT_EQ(*s.list, (PlayList{item("00dc", 0, 49, kOffsetB), item("02sb", 0, 0, kOffsetA)}));
}

// The comparison is with the menu shown last, not with the one first loaded. Going from main to
// chapter and back is InPlace and starts at the play button again; asking for the main menu while
// it is shown is SameMenu.
TEST(MenuNavigator, TransitionAfterLeavingAndComingBackStillSwitchesInPlace) {
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    ASSERT_EQ(s.nav.goToMenu(kChapterMenu, s.list, s.kind), NavResult::Done);
    ASSERT_EQ(s.nav.goToMenu(kMainMenu, s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.kind, PlayKind::InPlace);
    EXPECT_EQ(s.nav.currentButtonId(), kPlayButton);
    ASSERT_EQ(s.nav.goToMenu(kMainMenu, s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.kind, PlayKind::SameMenu);
}

// ---- buttons --------------------------------------------------------------------------------------------

TEST(MenuNavigator, DirectionKeysFollowTheButtonLinks) {
    // Holding the key as a pointer to member lets one table drive the four direction calls, which
    // share one signature.
    struct Step {
        NavResult (MenuNavigator::*key)(PlayListSlot&, PlayKind&);
        NavResult result;
        std::int32_t buttonAfter;
        std::int32_t highlightFrame;  // -1: no play list
    };
    // The steps depend on each other, as each starts from the button the previous one left. Down
    // goes from play to chapters to audio, a further down has no link and stays on audio, and up
    // returns to chapters. Inserting or reordering a step changes what is expected of those after
    // it.
    const Step steps[] = {
        {&MenuNavigator::moveUp, NavResult::NothingToDo, kPlayButton, -1},
        {&MenuNavigator::moveLeft, NavResult::NothingToDo, kPlayButton, -1},
        {&MenuNavigator::moveDown, NavResult::Done, kChaptersButton, 1},
        {&MenuNavigator::moveDown, NavResult::Done, kAudioButton, 2},
        {&MenuNavigator::moveDown, NavResult::NothingToDo, kAudioButton, -1},
        {&MenuNavigator::moveUp, NavResult::Done, kChaptersButton, 1},
        {&MenuNavigator::moveRight, NavResult::NothingToDo, kChaptersButton, -1},
    };
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    for (const Step& step : steps) {
        // Clears the list and sets a kind that a move does not produce, so that a step with
        // nothing to do can be shown to have left both alone.
        s.list.reset();
        s.kind = PlayKind::Title;
        EXPECT_EQ((s.nav.*step.key)(s.list, s.kind), step.result);
        EXPECT_EQ(s.nav.currentButtonId(), step.buttonAfter);
        if (step.highlightFrame < 0) {
            EXPECT_FALSE(s.list.has_value());
            EXPECT_EQ(s.kind, PlayKind::Title);
        } else {
            EXPECT_EQ(s.kind, PlayKind::InPlace);
            // A move plays only the new highlight and not the background again. The slot itself is
            // compared rather than its contents, so an empty slot fails the check instead of being
            // dereferenced.
            EXPECT_EQ(s.list, (PlayList{item("02sb", step.highlightFrame, step.highlightFrame, kOffsetA)}));
        }
    }
}

// buttonAfter records how far a failing move got. With a bad link the current button stays
// kPlayButton; with a good link but an unusable highlight it is already kChaptersButton, because
// the button is changed before its highlight is looked up.
struct ButtonFaultCase {
    const char* name;
    void (*change)(MenuTree&);
    std::int32_t buttonAfter;
};

class ButtonFault : public ::testing::TestWithParam<ButtonFaultCase> {};

TEST_P(ButtonFault, MoveFailsWithBadReferenceAndNoPlayList) {
    const ButtonFaultCase& c = GetParam();
    MenuTree tree = test::demoTree();
    c.change(tree);
    Session s;
    // The faults lie on the way down from the starting button, so the load itself must still
    // succeed.
    ASSERT_EQ(s.adopt(tree), NavResult::Done);
    s.list.emplace();  // whatever the caller held
    EXPECT_EQ(s.nav.moveDown(s.list, s.kind), NavResult::BadReference);
    // The failed move has emptied the slot filled just above, so the caller is not left with an
    // outdated play list beside an error.
    EXPECT_FALSE(s.list.has_value());
    EXPECT_EQ(s.nav.currentButtonId(), c.buttonAfter);
}

INSTANTIATE_TEST_SUITE_P(
    MenuNavigator, ButtonFault,
    ::testing::Values(
        ButtonFaultCase{"LinkNamesNothing", [](MenuTree& t) { t.node<ButtonMenu>(kPlayButton).setDownAction(999); },
                        kPlayButton},
        ButtonFaultCase{"LinkNamesAMenu",
                        [](MenuTree& t) { t.node<ButtonMenu>(kPlayButton).setDownAction(kChapterMenu); }, kPlayButton},
        ButtonFaultCase{"LinkToAButtonOfAnotherMenu",
                        [](MenuTree& t) { t.node<ButtonMenu>(kPlayButton).setDownAction(kChapterButton); },
                        kPlayButton},
        // The button is reached even though its highlight cannot be shown.
        ButtonFaultCase{"HighlightMissing", [](MenuTree& t) { t.node<ButtonMenu>(kChaptersButton).setOverlayID(-1); },
                        kChaptersButton},
        ButtonFaultCase{"HighlightTrackIdTooLong",
                        [](MenuTree& t) { t.node<MediaTrack>(kHighlight2).setTrackID(u"02sbx"); }, kChaptersButton},
        ButtonFaultCase{"HighlightSourceMissing",
                        [](MenuTree& t) { t.node<MediaTrack>(kHighlight2).setMediaSourceID(999); }, kChaptersButton}),
    [](const auto& info) { return std::string(info.param.name); });

// A starting button id that names something other than a button fails the whole entry, with no
// play list even for the background media. The id -1 in the next test is different: it means no
// starting button and is accepted.
TEST(MenuNavigator, StartingButtonThatIsNoButtonFailsTheEntry) {
    MenuTree tree = test::demoTree();
    tree.node<VexoMediaMenu>(kMainMenu).setStartingMenuItemID(kMainEnd);
    Session s;
    EXPECT_EQ(s.load(tree), NavResult::BadReference);
    EXPECT_FALSE(s.list.has_value());
}

TEST(MenuNavigator, MenuWithoutStartingButtonPlaysOnlyItsMedia) {
    MenuTree tree = test::demoTree();
    tree.node<VexoMediaMenu>(kMainMenu).setStartingMenuItemID(-1);
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    EXPECT_EQ(s.list->size(), 2u);
    EXPECT_EQ(s.nav.currentButton(), nullptr);
    // A menu without a current button is still loaded and shown, so selecting and moving report
    // NothingToDo here and not NotReady.
    EXPECT_EQ(s.nav.selectButton(s.list, s.kind), NavResult::NothingToDo);
    EXPECT_EQ(s.nav.moveDown(s.list, s.kind), NavResult::NothingToDo);
}

// ---- pointer --------------------------------------------------------------------------------------------

TEST(MenuNavigator, HitTestIncludesEveryEdgeAndTheLastOverlappingButtonWins) {
    // rect() takes x, y, width and height after the node id. The chapters rectangle 100, 25, 50,
    // 50 thus covers x from 100 to 150 and y from 25 to 75.
    MenuTree tree = test::demoTree();
    // A second rectangle of the chapters button overlapping the play button's (10,10)-(110,30).
    tree.rect(tree.node<ButtonMenu>(kChaptersButton), 134, 100, 25, 50, 50);
    // A rectangle whose far edge lies beyond 32 bits.
    tree.rect(tree.node<ButtonMenu>(kAudioButton), 135, 2000000000, 2000000000, 2000000000, 2000000000);
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    // The play button reaches x 110, so 110 hits and 111 misses. The point 105,28 lies in both the
    // play and the chapters rectangle and goes to the later button. For the audio rectangle,
    // 2000000000 + 2000000000 = 4000000000 does not fit in 32 signed bits, so the far edge needs
    // wider arithmetic for the largest point to hit.
    const struct {
        std::int32_t x, y, button;
    } cases[] = {
        {10, 10, kPlayButton},
        {110, 10, kPlayButton},
        {10, 30, kPlayButton},
        {111, 10, -1},
        {9, 10, -1},
        {50, 31, -1},
        {105, 28, kChaptersButton},
        {150, 75, kChaptersButton},
        {10, 90, kAudioButton},
        {2147483647, 2147483647, kAudioButton},
        {-5, -5, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(s.nav.hitTest(c.x, c.y), c.button) << c.x << "," << c.y;
}

TEST(MenuNavigator, PointerMoveHighlightsTheButtonUnderThePoint) {
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    EXPECT_EQ(s.nav.pointerMove(500, 500, s.list, s.kind), NavResult::NothingToDo);
    EXPECT_EQ(s.nav.pointerMove(20, 45, s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.nav.currentButtonId(), kChaptersButton);
    EXPECT_EQ(s.kind, PlayKind::InPlace);
    // Again on the button already current: highlighted again.
    s.list.reset();
    // The pointer differs from the direction keys here: pointing at the current button is Done and
    // yields its highlight again, not NothingToDo.
    EXPECT_EQ(s.nav.pointerMove(20, 45, s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.list, (PlayList{item("02sb", 1, 1, kOffsetA)}));
}

TEST(MenuNavigator, PointerClickPerformsTheButtonUnderThePoint) {
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    EXPECT_EQ(s.nav.pointerClick(500, 500, s.list, s.kind), NavResult::NothingToDo);
    // No pointer move comes first, so the click has to find the button under the point by itself.
    // The current button is still the play button, yet the chapters button's action is performed
    // and leads to the chapter menu, InPlace because both menus share a segment.
    EXPECT_EQ(s.nav.pointerClick(20, 45, s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.nav.currentMenuId(), kChapterMenu);
    EXPECT_EQ(s.kind, PlayKind::InPlace);
}

// ---- actions --------------------------------------------------------------------------------------------

struct ActionCase {
    // The load leaves kind Menu and a filled list. An expected kind of Menu therefore means that
    // the action did not change it, and hasList false means that selectButton emptied the slot.
    const char* name;
    void (*build)(MenuTree&, Action&);
    NavResult result;
    PlayKind kind;
    bool hasList;
};

class ActionOrder : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionOrder, TheLastNavigatingChildDecides) {
    const ActionCase& c = GetParam();
    MenuTree tree = test::demoTree();
    auto& button = tree.node<ButtonMenu>(kPlayButton);
    // Gives the play button a new, empty action which the case then fills. The button refers to
    // its action by id, so adding the node below it would have no effect without setSelectAction.
    auto& action = tree.add<Action>(button, 150);
    button.setSelectAction(150);
    c.build(tree, action);
    Session s;
    // Uses the model directly because one case carries a five-character track id.
    ASSERT_EQ(s.adopt(tree), NavResult::Done);
    EXPECT_EQ(s.nav.selectButton(s.list, s.kind), c.result);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.list.has_value(), c.hasList);
}

INSTANTIATE_TEST_SUITE_P(
    MenuNavigator, ActionOrder,
    ::testing::Values(
        ActionCase{"PlayThenSelectReportsNothingToDo",
                   [](MenuTree& t, Action& a) {
                       // The children run in order and the result is that of the last one. Playing
                       // builds the list and sets kind Title, then the choice answers NothingToDo,
                       // so a caller has to look at the list as well as the result.
                       t.play(a, 151, kTitle, kTitle);
                       t.select<AudioSelectAction>(a, 152, kTitle, u"02wb");
                   },
                   NavResult::NothingToDo, PlayKind::Title, true},
        ActionCase{"SelectThenPlayPlaysTheTitle",
                   [](MenuTree& t, Action& a) {
                       t.select<AudioSelectAction>(a, 152, kTitle, u"02wb");
                       t.play(a, 151, kTitle, kTitle);
                   },
                   NavResult::Done, PlayKind::Title, true},
        ActionCase{"OnlySelectsReportNothingToDo",
                   [](MenuTree& t, Action& a) { t.select<SubtitleSelectAction>(a, 152, kTitle, u"04sb"); },
                   NavResult::NothingToDo, PlayKind::Menu, false},
        ActionCase{"SelectForAnUnknownTitleFails",
                   [](MenuTree& t, Action& a) {
                       // A failing choice ends the action before the play that follows it, so no
                       // title is built and the kind stays Menu.
                       t.select<AudioSelectAction>(a, 152, 999, u"02wb");
                       t.play(a, 151, kTitle, kTitle);
                   },
                   NavResult::BadReference, PlayKind::Menu, false},
        ActionCase{"SelectWithTooLongTrackIdFails",
                   [](MenuTree& t, Action& a) { t.select<AudioSelectAction>(a, 152, kTitle, u"02wbx"); },
                   NavResult::BadReference, PlayKind::Menu, false},
        ActionCase{"ResumeBuildsTheTitleWithKindResume",
                   [](MenuTree& t, Action& a) {
                       // Resuming builds the play list from the object id, as playing does, and
                       // differs in the kind it reports.
                       auto& resume = t.add<PlayFromCurrentOffsetAction>(a, 151);
                       resume.setTitleID(kTitle);
                       resume.setMediaObjectID(kChapter2);
                   },
                   NavResult::Done, PlayKind::Resume, true},
        ActionCase{"ResumeThatFailsStillSetsKindResume",
                   [](MenuTree& t, Action& a) {
                       // The kind is set before the object is looked up. After a failure it is
                       // therefore Resume although there is no list, and the kind must not be read
                       // without checking the result.
                       auto& resume = t.add<PlayFromCurrentOffsetAction>(a, 151);
                       resume.setTitleID(kTitle);
                       resume.setMediaObjectID(999);
                   },
                   NavResult::BadReference, PlayKind::Resume, false},
        ActionCase{"ButtonTransitionMovesTheHighlight",
                   [](MenuTree& t, Action& a) { t.add<ButtonTransitionAction>(a, 151).setButtonMenuID(kAudioButton); },
                   NavResult::Done, PlayKind::InPlace, true},
        ActionCase{"FailureStopsTheWalk",
                   [](MenuTree& t, Action& a) {
                       // Calling goToMenu directly with 999 gives MenuFailed, but as a child of a
                       // button's action the same jump is reported as BadReference. The valid play
                       // behind it is not reached.
                       t.goToMenu(a, 151, 999);
                       t.play(a, 152, kTitle, kTitle);
                   },
                   NavResult::BadReference, PlayKind::Menu, false},
        ActionCase{"EmptyActionIsNoSuccess", [](MenuTree&, Action&) {}, NavResult::BadReference, PlayKind::Menu,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The choice must be stored before the following play collects its tracks: the list holds 02wb in
// place of the default 01wb, while the subtitle keeps its default 03sb.
TEST(MenuNavigator, SelectThenPlayPlaysTheNewlyChosenAudio) {
    MenuTree tree = test::demoTree();
    auto& button = tree.node<ButtonMenu>(kPlayButton);
    auto& action = tree.add<Action>(button, 150);
    button.setSelectAction(150);
    tree.select<AudioSelectAction>(action, 152, kTitle, u"02wb");
    tree.play(action, 151, kTitle, kTitle);
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    ASSERT_EQ(s.nav.selectButton(s.list, s.kind), NavResult::Done);
    EXPECT_EQ(*s.list, (PlayList{item("00dc", 0, -1, kTitleOffset), item("02wb", 0, -1, kTitleOffset, 0.0, 300.0),
                                 item("03sb", 0, -1, kTitleOffset)}));
}

// ---- titles ---------------------------------------------------------------------------------------------

TEST(MenuNavigator, PlayingATitleOrChapterChoosesItsTracks) {
    struct Case {
        std::int32_t object;
        std::vector<PlayItem> items;
    };
    const Case cases[] = {
        {kTitle,
         {item("00dc", 0, -1, kTitleOffset), item("01wb", 0, -1, kTitleOffset, 0.0, 300.0),
          item("03sb", 0, -1, kTitleOffset)}},
        // A chapter plays its own tracks only: here just its video.
        {kChapter2, {item("00dc", 100, 199, kTitleOffset)}},
    };
    // Each object gets a session of its own, so the second case starts from a shown menu and not
    // from a playing title.
    for (const Case& c : cases) {
        Session s;
        ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
        EXPECT_EQ(s.nav.playMediaObject(c.object, s.list, s.kind), NavResult::Done);
        EXPECT_EQ(s.kind, PlayKind::Title);
        EXPECT_EQ(s.nav.navigationState(), NavigationState::TitlePlaying);
        // Only one id is passed to the jump. For kChapter2 the navigator has to find the title
        // around the chapter, so the current title is kTitle in both cases.
        EXPECT_EQ(s.nav.currentTitleId(), kTitle);
        EXPECT_EQ(*s.list, c.items);
    }
}

// Uses a bare tree instead of the demo one, since the title may have no tracks directly below it.
TEST(MenuNavigator, TitleWithoutTracksOfItsOwnPlaysItsFirstChapter) {
    MenuTree tree;
    auto& media = tree.add<Media>(tree.root(), 2);
    auto& title = tree.add<Title>(media, 3);
    title.setDefaultAudioTrack(u"01wb");
    tree.source(title, 4, 5000);
    auto& first = tree.add<Chapter>(title, 5);
    // Arguments after the parent are the node id, the source id, the track code and the range.
    // Track 6 thus refers to source 4, whose offset 5000 reappears in the expected play list.
    tree.track(first, 6, 4, u"00dc", 0, 9);
    tree.track(first, 7, 4, u"01wb", 0, 1);
    auto& second = tree.add<Chapter>(title, 8);
    tree.track(second, 9, 4, u"00dc", 10, 19);
    auto& menus = tree.language(10, u"en", 11);
    // The menu borrows track 6 of the first chapter as its background video. It needs some media,
    // because a menu without any would perform its end action on entry, and this one has none.
    tree.menu(menus, 11, 6, -1, -1);
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    EXPECT_EQ(s.nav.playMediaObject(3, s.list, s.kind), NavResult::Done);
    // Chapter 5 is played with frames 0 to 9, not chapter 8 with 10 to 19. The default audio 01wb
    // is set on the title and still picks the track inside the chapter; its range 0 to 1 becomes
    // the times 0.0 to 1.0.
    EXPECT_EQ(*s.list, (PlayList{item("00dc", 0, 9, 5000), item("01wb", 0, -1, 5000, 0.0, 1.0)}));
}

struct TrackChoiceCase {
    const char* audio;
    const char* subtitle;
    std::vector<std::string> codes;
};

class TrackChoice : public ::testing::TestWithParam<TrackChoiceCase> {};

TEST_P(TrackChoice, TitlePlayListFollowsTheChoices) {
    const TrackChoiceCase& c = GetParam();
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    // A choice is stored without checking that the title has such a track, so 07wb is accepted
    // here. The mismatch shows only when the list is built, where the audio is left out and the
    // title still plays.
    ASSERT_EQ(s.nav.setAudioChoice(kTitle, c.audio), NavResult::Done);
    ASSERT_EQ(s.nav.setSubtitleChoice(kTitle, c.subtitle), NavResult::Done);
    ASSERT_EQ(s.nav.playMediaObject(kTitle, s.list, s.kind), NavResult::Done);
    std::vector<std::string> codes;
    for (const PlayItem& i : *s.list) codes.push_back(i.trackCode);
    EXPECT_EQ(codes, c.codes);
}

INSTANTIATE_TEST_SUITE_P(MenuNavigator, TrackChoice,
                         ::testing::Values(TrackChoiceCase{"02wb", "04sb", {"00dc", "02wb", "04sb"}},
                                           TrackChoiceCase{"none", "03sb", {"00dc", "03sb"}},
                                           TrackChoiceCase{"01wb", "none", {"00dc", "01wb"}},
                                           TrackChoiceCase{"none", "none", {"00dc"}},
                                           // a code that names no track of the title plays nothing of it
                                           TrackChoiceCase{"07wb", "03sb", {"00dc", "03sb"}},
                                           // a subtitle code does not pick an audio track
                                           TrackChoiceCase{"03sb", "01wb", {"00dc"}}));

TEST(MenuNavigator, NestedTitleWithoutSelectionPlaysItsDefaultTracks) {
    MenuTree tree = test::demoTree();
    auto& outer = tree.node<Title>(kTitle);
    auto& nested = tree.add<Title>(outer, 160);
    nested.setDefaultAudioTrack(u"02wb");
    tree.track(nested, 161, kTitleSource, u"00dc", 0, 5);
    tree.track(nested, 162, kTitleSource, u"01wb", 0, 1);
    tree.track(nested, 163, kTitleSource, u"02wb", 0, 1);
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    // A title without a selection record answers "none", but here this does not silence it: its
    // default 02wb is played. For a title with a record, "none" is a real choice and drops the
    // track, as the cases above show. The two must not be merged.
    EXPECT_EQ(s.nav.getAudioChoice(160), "none");
    ASSERT_EQ(s.nav.playMediaObject(160, s.list, s.kind), NavResult::Done);
    EXPECT_EQ(*s.list, (PlayList{item("00dc", 0, 5, kTitleOffset), item("02wb", 0, -1, kTitleOffset, 0.0, 1.0)}));
}

struct PlayFaultCase {
    const char* name;
    void (*change)(MenuTree&);
    std::int32_t titleId;
    std::int32_t objectId;
};

class PlayFault : public ::testing::TestWithParam<PlayFaultCase> {};

// The kind is already Title when the failure is found, having been Menu after the load. Navigation
// state and title id change only on success, so the menu stays current and usable.
TEST_P(PlayFault, FailsWithBadReferenceAndLeavesTheMenuShown) {
    const PlayFaultCase& c = GetParam();
    MenuTree tree = test::demoTree();
    c.change(tree);
    Session s;
    ASSERT_EQ(s.adopt(tree), NavResult::Done);
    // The action is built on its own and belongs to no tree, which lets title id and object id be
    // wrong independently of each other.
    PlayAction action;
    action.setTitleID(c.titleId);
    action.setMediaObjectID(c.objectId);
    EXPECT_EQ(s.nav.playTitleAction(action, s.list, s.kind), NavResult::BadReference);
    EXPECT_FALSE(s.list.has_value());
    EXPECT_EQ(s.kind, PlayKind::Title);
    EXPECT_EQ(s.nav.navigationState(), NavigationState::MenuShown);
    EXPECT_EQ(s.nav.currentTitleId(), -1);
}

// These trees load without complaint and fail only when a title is played. A chosen audio track
// whose source is missing fails the whole title, whereas a choice that matches no track is merely
// left out. A second media node is also noticed only here.
INSTANTIATE_TEST_SUITE_P(
    MenuNavigator, PlayFault,
    ::testing::Values(PlayFaultCase{"NoSuchTitle", [](MenuTree&) {}, 999, kTitle},
                      PlayFaultCase{"NoSuchObject", [](MenuTree&) {}, kTitle, 999},
                      PlayFaultCase{"ObjectIsATrack", [](MenuTree&) {}, kTitle, kAudioEn},
                      PlayFaultCase{"NoVideo", [](MenuTree& t) { t.node<MediaTrack>(kTitleVideo).setType(u"other"); },
                                    kTitle, kTitle},
                      PlayFaultCase{"VideoTrackIdTooLong",
                                    [](MenuTree& t) { t.node<MediaTrack>(kTitleVideo).setTrackID(u"00dcx"); }, kTitle,
                                    kTitle},
                      PlayFaultCase{"AudioSourceMissing",
                                    [](MenuTree& t) { t.node<MediaTrack>(kAudioEn).setMediaSourceID(999); }, kTitle,
                                    kTitle},
                      PlayFaultCase{"TwoMediaNodes", [](MenuTree& t) { t.add<Media>(t.root(), 170); }, kTitle, kTitle},
                      PlayFaultCase{"TitleWithoutTracksOrChapters",
                                    [](MenuTree& t) { t.add<Title>(t.node<Media>(kMedia), 171); }, 171, 171}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing node and a node of the wrong kind give the same BadReference, so the caller cannot
// tell them apart by the result.
TEST(MenuNavigator, JumpToSomethingThatIsNeitherTitleNorChapterFails) {
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    EXPECT_EQ(s.nav.playMediaObject(kMenuTracks, s.list, s.kind), NavResult::BadReference);
    EXPECT_EQ(s.nav.playMediaObject(999, s.list, s.kind), NavResult::BadReference);
    // A track lies inside a title but is nothing that can be played on its own.
    EXPECT_EQ(s.nav.playMediaObject(kAudioEn, s.list, s.kind), NavResult::BadReference);
}

// ---- the end of the shown media -------------------------------------------------------------------------

TEST(MenuNavigator, MenuEndedDependsOnWhatWasShown) {
    Session s;
    EXPECT_EQ(s.nav.menuEnded(s.list, s.kind), NavResult::NotReady);

    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    ASSERT_EQ(s.nav.moveDown(s.list, s.kind), NavResult::Done);
    // The main menu's end action goes back to the main menu: the same menu again, highlight kept.
    EXPECT_EQ(s.nav.menuEnded(s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.kind, PlayKind::SameMenu);
    EXPECT_EQ(s.nav.currentButtonId(), kChaptersButton);

    // The chapter menu has no end action.
    ASSERT_EQ(s.nav.goToMenu(kChapterMenu, s.list, s.kind), NavResult::Done);
    // For a menu that has ended, a missing end action is an error and not NothingToDo.
    EXPECT_EQ(s.nav.menuEnded(s.list, s.kind), NavResult::BadReference);
}

// The steps build on one tree whose changes add up. Reloading is possible because load() only
// serializes it, and each load also puts the session back from the playing title to the starting
// menu.
TEST(MenuNavigator, TitleEndShowsTheTitleMenuElseTheRootMenu) {
    MenuTree tree = test::demoTree();
    // The only title menu is French: from the English menus it cannot be shown.
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);
    ASSERT_EQ(s.nav.playMediaObject(kTitle, s.list, s.kind), NavResult::Done);
    // The title menu search covers the other languages and finds the French one, but showing it is
    // limited to the current language and fails. There is no fallback to the root menu in this
    // case, and the title still counts as playing.
    EXPECT_EQ(s.nav.menuEnded(s.list, s.kind), NavResult::MenuFailed);
    EXPECT_EQ(s.nav.navigationState(), NavigationState::TitlePlaying);
    EXPECT_EQ(s.nav.currentMenuId(), kMainMenu);

    // An English title menu is shown.
    tree.node<VexoMediaMenu>(kChapterMenu).setMenuType(u"title");
    // Takes the French menu out of the search, so the English chapter menu is the only title menu
    // left.
    tree.node<VexoMediaMenu>(kFrenchMenu).setMenuType(u"other");
    ASSERT_EQ(s.load(tree), NavResult::Done);
    ASSERT_EQ(s.nav.playMediaObject(kTitle, s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.nav.menuEnded(s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.nav.currentMenuId(), kChapterMenu);
    // The chapter menu shares the main menu's segment and would be InPlace when reached from
    // there. Coming from a title it has to start afresh, hence Menu.
    EXPECT_EQ(s.kind, PlayKind::Menu);
    EXPECT_EQ(s.nav.navigationState(), NavigationState::MenuShown);

    // Without any title menu: the root menu.
    tree.node<VexoMediaMenu>(kChapterMenu).setMenuType(u"chapter");
    tree.node<LanguageMenus>(kEnglish).setRootMenuID(kChapterMenu);
    ASSERT_EQ(s.load(tree), NavResult::Done);
    ASSERT_EQ(s.nav.playMediaObject(kTitle, s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.nav.menuEnded(s.list, s.kind), NavResult::Done);
    EXPECT_EQ(s.nav.currentMenuId(), kChapterMenu);

    // Nor a root menu.
    tree.node<LanguageMenus>(kEnglish).setRootMenuID(999);
    ASSERT_EQ(s.load(tree), NavResult::Done);
    ASSERT_EQ(s.nav.playMediaObject(kTitle, s.list, s.kind), NavResult::Done);
    // NotFound says that no menu could be determined. MenuFailed, as in the first step, says that
    // one was found but could not be shown.
    EXPECT_EQ(s.nav.menuEnded(s.list, s.kind), NavResult::NotFound);
}

TEST(MenuNavigator, RootAndTitleMenuSearches) {
    MenuTree tree = test::demoTree();
    Session s;
    // Starts at 0 so that the -1 written by an unsuccessful title menu search can be recognized.
    std::int32_t id = 0;
    EXPECT_EQ(s.nav.findTitleMenu(id), NavResult::NotReady);
    EXPECT_EQ(s.nav.findRootMenu(id), NavResult::NotReady);
    ASSERT_EQ(s.load(tree), NavResult::Done);
    // The title menu is searched in every language.
    EXPECT_EQ(s.nav.findTitleMenu(id), NavResult::Done);
    EXPECT_EQ(id, kFrenchMenu);
    // Without a root menu id the starting menu is the root menu.
    EXPECT_EQ(s.nav.findRootMenu(id), NavResult::Done);
    EXPECT_EQ(id, kMainMenu);

    tree.node<VexoMediaMenu>(kFrenchMenu).setMenuType(u"other");
    tree.node<LanguageMenus>(kEnglish).setRootMenuID(kFrenchMenu);  // not below the English menus
    ASSERT_EQ(s.load(tree), NavResult::Done);
    EXPECT_EQ(s.nav.findTitleMenu(id), NavResult::NotFound);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(s.nav.findRootMenu(id), NavResult::NotFound);
    // Unlike the title menu search, the root menu search leaves the configured id in place even
    // though no such menu exists below the current language. Callers have to go by the result and
    // not by the id.
    EXPECT_EQ(id, kFrenchMenu);
}

// showMenu is stricter than goToMenu: it accepts only menus of the current language, while
// goToMenu reaches the same French menu and changes the language. A refused menu leaves menu,
// button and play list as they were.
TEST(MenuNavigator, ShowMenuOfAnotherLanguageChangesNothing) {
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    ASSERT_EQ(s.nav.moveDown(s.list, s.kind), NavResult::Done);
    s.list.reset();
    EXPECT_EQ(s.nav.showMenu(s.list, s.kind, kFrenchMenu), NavResult::MenuFailed);
    EXPECT_EQ(s.nav.currentMenuId(), kMainMenu);
    EXPECT_EQ(s.nav.currentButtonId(), kChaptersButton);
    EXPECT_FALSE(s.list.has_value());
    EXPECT_EQ(s.nav.showMenu(s.list, s.kind, kChapterMenu), NavResult::Done);
    EXPECT_EQ(s.nav.currentMenuId(), kChapterMenu);
    // The preceding move set the kind to InPlace, so Menu was written by this call. showMenu
    // starts the menu afresh even within the same segment, where goToMenu would switch in place.
    EXPECT_EQ(s.kind, PlayKind::Menu);
}

// ---- default languages ----------------------------------------------------------------------------------

TEST(MenuNavigator, DefaultLanguageChoosesOnlyForTheFirstTitleWithSuchATrack) {
    MenuTree tree = test::demoTree();
    auto& media = tree.node<Media>(kMedia);
    // A title without German audio, then two with it (the first in a chapter).
    auto& none = tree.add<Title>(media, 180);
    tree.track(none, 181, kTitleSource, u"01wb", 0, 1, u"en");
    auto& first = tree.add<Title>(media, 182);
    first.setDefaultAudioTrack(u"01wb");
    tree.track(first, 183, kTitleSource, u"01wb", 0, 1, u"en");
    auto& chapter = tree.add<Chapter>(first, 184);
    // This track and the next are both German, so the search has to tell audio from subtitles as
    // well as compare the language.
    tree.track(chapter, 185, kTitleSource, u"02wb", 0, 1, u"de");
    tree.track(chapter, 186, kTitleSource, u"05sb", 0, 1, u"de");
    auto& second = tree.add<Title>(media, 187);
    second.setDefaultAudioTrack(u"01wb");
    tree.track(second, 188, kTitleSource, u"03wb", 0, 1, u"de");
    Session s;
    ASSERT_EQ(s.load(tree), NavResult::Done);

    // kTitle and 180 have no German audio and are passed over. Title 182 has it only inside
    // chapter 184, which counts, and gets 02wb. The search ends there, so 187 keeps 01wb although
    // its track 03wb is German too.
    EXPECT_EQ(s.nav.applyDefaultAudioLanguage("de"), NavResult::Done);
    EXPECT_EQ(s.nav.getAudioChoice(kTitle), "01wb");
    EXPECT_EQ(s.nav.getAudioChoice(180), "");
    EXPECT_EQ(s.nav.getAudioChoice(182), "02wb");
    EXPECT_EQ(s.nav.getAudioChoice(187), "01wb");

    // The subtitle search runs independently and writes only the subtitle code; the audio choice
    // made above stays 02wb.
    EXPECT_EQ(s.nav.applyDefaultSubtitleLanguage("de"), NavResult::Done);
    EXPECT_EQ(s.nav.getSubtitleChoice(182), "05sb");
    EXPECT_EQ(s.nav.getAudioChoice(182), "02wb");

    // No such language anywhere: nothing changes.
    EXPECT_EQ(s.nav.applyDefaultAudioLanguage("it"), NavResult::Done);
    EXPECT_EQ(s.nav.getAudioChoice(182), "02wb");
}

// Without a record, setting a choice fails but reading one does not: it answers "none". Applying a
// language is also an error when nothing is loaded, whereas a language that no title offers still
// ends in Done.
TEST(MenuNavigator, TrackChoicesNeedASelectionRecord) {
    MenuNavigator nav;
    EXPECT_EQ(nav.applyDefaultAudioLanguage("en"), NavResult::BadReference);
    EXPECT_EQ(nav.setAudioChoice(kTitle, "01wb"), NavResult::BadReference);
    EXPECT_EQ(nav.getAudioChoice(kTitle), "none");
    Session s;
    ASSERT_EQ(s.load(test::demoTree()), NavResult::Done);
    // Codes given by the caller are cut to four characters, so 04sbextra is stored as 04sb. The
    // same excess in a select action's track id is refused with BadReference.
    EXPECT_EQ(s.nav.setSubtitleChoice(kTitle, "04sbextra"), NavResult::Done);
    EXPECT_EQ(s.nav.getSubtitleChoice(kTitle), "04sb");
    EXPECT_EQ(s.nav.setAudioChoice(999, "01wb"), NavResult::BadReference);
}

}  // namespace
}  // namespace vexo
