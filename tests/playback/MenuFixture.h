// Menu trees for the navigation tests: a builder for small trees and one demo tree with two menu
// segments, three languages, a title with chapters and tracks, and translations. Tests change the demo
// tree through node(id) before they write it out as a menu chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "menu/MenuChunkUtility.h"
#include "menu/MenuNodes.h"
#include "playback/MenuDriver.h"
#include "playback/NavigationTypes.h"

namespace vexo::test {

// Owns the tree through its root, and the builder methods return references into it, so a
// reference is good while its node lives. Moving the builder moves just the pointer: nodes stay
// where they are. After release() or a move the root is null, and the other methods must not be
// called.
class MenuTree {
public:
    // The root takes id 1, so nodes added by a test need other ids.
    MenuTree() : root_(std::make_unique<VexoMediaManager>()) { root_->setObjectID(1); }

    VexoMediaManager& root() { return *root_; }

    // Any node of the tree by id, as its class; throws when there is none (a fault of the test).
    template <typename Node>
    Node& node(std::int32_t id) {
        // The cast gives null for an unknown id and also for a node of another class, so both end
        // in the exception below.
        auto* found = dynamic_cast<Node*>(root_->findById(id));
        if (found == nullptr) throw std::logic_error("no such node in the test tree: " + std::to_string(id));
        return *found;
    }

    // Creates a node, gives it its id and hands ownership to the parent. Ids are not checked for
    // duplicates here, and node() looks nodes up by id alone, so the caller must keep them
    // distinct.
    template <typename Node>
    Node& add(MenuNode& parent, std::int32_t id) {
        auto child = std::make_unique<Node>();
        child->setObjectID(id);
        return parent.addChild(std::move(child));
    }

    MediaSource& source(MenuNode& parent, std::int32_t id, std::int64_t offset) {
        auto& s = add<MediaSource>(parent, id);
        s.setFileOffset(offset);
        // The size is the same for every source; the tests tell segments apart by offset, which
        // segmentPosition() answers.
        s.setFileSize(1000);
        return s;
    }

    // Frames for "dc" and "sb" tracks, seconds for "wb" ones.
    MediaTrack& track(MenuNode& parent, std::int32_t id, std::int32_t sourceId, std::u16string_view trackID,
                      std::int32_t start, std::int32_t end, std::u16string_view language = u"",
                      std::int32_t lookupId = -1) {
        auto& t = add<MediaTrack>(parent, id);
        t.setMediaSourceID(sourceId);
        t.setTrackID(trackID);
        // The third and fourth characters give the kind: "02sb" yields "sb". The length check
        // keeps substr from throwing on a very short id, which then has an empty suffix.
        const std::u16string_view suffix = trackID.size() >= 4 ? trackID.substr(2, 2) : std::u16string_view();
        if (suffix == u"wb") {
            // An audio track gets times and no frames, which is why the tests see 0..-1 for its
            // frame range.
            t.setType(u"audio");
            t.setStartTime(start);
            t.setEndTime(end);
        } else {
            // Whatever is neither "wb" nor "dc" becomes a subtitle, including ids with no usable
            // suffix.
            t.setType(suffix == u"dc" ? u"video" : u"subtitle");
            t.setStartFrame(start);
            t.setEndFrame(end);
        }
        t.setLanguageCode(language);
        t.setTranslationLookupID(lookupId);
        return t;
    }

    LanguageMenus& language(std::int32_t id, std::u16string_view code, std::int32_t startingMenu,
                            std::int32_t rootMenu = -1) {
        // Language menus hang directly below the root. The menu ids are plain numbers, so they may
        // name menus that are added later or not at all.
        auto& l = add<LanguageMenus>(*root_, id);
        l.setLanguageCode(code);
        l.setStartingMenuID(startingMenu);
        l.setRootMenuID(rootMenu);
        return l;
    }

    VexoMediaMenu& menu(MenuNode& parent, std::int32_t id, std::int32_t video, std::int32_t audio,
                        std::int32_t firstButton, std::u16string_view type = u"other") {
        // The media are named by track id, and -1 stands for none, as with the audio of the
        // chapter menu. The first button is the one selected when the menu is shown.
        auto& m = add<VexoMediaMenu>(parent, id);
        m.setBackgroundVideoID(video);
        m.setBackgroundAudioID(audio);
        m.setStartingMenuItemID(firstButton);
        m.setMenuType(type);
        return m;
    }

    ButtonMenu& button(VexoMediaMenu& parent, std::int32_t id, std::int32_t overlay) {
        // The overlay is the id of the subtitle track that draws this button's highlight.
        auto& b = add<ButtonMenu>(parent, id);
        b.setOverlayID(overlay);
        return b;
    }

    MenuRectangle& rect(ButtonMenu& parent, std::int32_t id, std::int32_t left, std::int32_t top, std::int32_t width,
                        std::int32_t height) {
        // Takes a size, not a right and bottom edge: 10, 70, 100, 20 reaches to 110 across and 90
        // down.
        auto& r = add<MenuRectangle>(parent, id);
        r.setLeft(left);
        r.setTop(top);
        r.setWidth(width);
        r.setHeight(height);
        return r;
    }

    // An action holder of a button (its select action) or of a menu (its entry or end action).
    Action& buttonAction(ButtonMenu& button, std::int32_t id) {
        // Sets the button's link and the holder's id from the same number, so the two cannot
        // disagree. A menu's end action has no such helper: the demo tree calls setEndActionID()
        // and adds the holder itself.
        button.setSelectAction(id);
        return add<Action>(button, id);
    }

    // The object decides where play begins: the play button passes the title for both ids, the
    // chapter button passes the title and chapter 2.
    PlayAction& play(Action& action, std::int32_t id, std::int32_t titleId, std::int32_t objectId) {
        auto& p = add<PlayAction>(action, id);
        p.setTitleID(titleId);
        p.setMediaObjectID(objectId);
        return p;
    }

    MenuTransitionAction& goToMenu(Action& action, std::int32_t id, std::int32_t menuId) {
        auto& t = add<MenuTransitionAction>(action, id);
        t.setMenuID(menuId);
        return t;
    }

    // Works for any action class with a title id and a track id; the demo tree uses it for the
    // audio choice. The track is named by its string id, such as "02wb", not by its node id.
    template <typename Select>
    Select& select(Action& action, std::int32_t id, std::int32_t titleId, std::u16string_view trackID) {
        auto& s = add<Select>(action, id);
        s.setTitleID(titleId);
        s.setTrackID(trackID);
        return s;
    }

    TranslationLookup& lookup(MenuNode& table, std::int32_t id,
                              std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> texts) {
        auto& l = add<TranslationLookup>(table, id);
        // Text ids follow from the lookup's id: lookup 80 with two texts gives 801 and 802. Up to
        // ten texts stay clear of the next lookup's, which begin at 811.
        std::int32_t next = id * 10;
        for (const auto& [code, text] : texts) {
            auto& t = add<Translation>(l, ++next);
            t.setLanguageCode(code);
            t.setText(text);
        }
        return l;
    }

    // The tree as a menu chunk, header included.
    std::vector<std::byte> chunk() const { return MenuChunkUtility::writeMenu(*root_); }
    // The tree itself, for models no menu chunk can carry; the builder is empty afterwards.
    std::unique_ptr<VexoMediaManager> release() { return std::move(root_); }

private:
    // Null once release() has handed the tree over.
    std::unique_ptr<VexoMediaManager> root_;
};

// Ids of the demo tree.
namespace demo {
// All nodes share one set of ids, and the tree also uses literal ids for rectangles, actions and
// translations. Check those as well before adding an id.
inline constexpr std::int32_t kMedia = 2, kMenuTracks = 3;
inline constexpr std::int32_t kMenuSegmentA = 4, kMenuSegmentB = 5;
// These are file offsets, not ids; the tests compare them with segmentPosition().
inline constexpr std::int64_t kOffsetA = 1000, kOffsetB = 3000, kTitleOffset = 8000;
// Menu media: main menu video and audio, highlights, chapter menu video (segment A), French menu (B).
inline constexpr std::int32_t kMainVideo = 10, kMainAudio = 11, kHighlight1 = 12, kHighlight2 = 13, kHighlight3 = 14,
                              kChapterMenuVideo = 15, kFrenchVideo = 16, kChapterHighlight = 17;
inline constexpr std::int32_t kEnglish = 20, kFrench = 21, kGerman = 22;
inline constexpr std::int32_t kMainMenu = 30, kPlayButton = 31, kChaptersButton = 32, kAudioButton = 33;
// These name the holders; the actions inside them carry literal ids such as 36 and 34.
inline constexpr std::int32_t kPlayAction = 35, kChaptersAction = 37, kAudioAction = 38, kMainEnd = 39;
inline constexpr std::int32_t kChapterMenu = 40, kChapterButton = 41, kChapterAction = 42;
inline constexpr std::int32_t kFrenchMenu = 70, kFrenchButton = 71, kGermanMenu = 75, kGermanButton = 76;
inline constexpr std::int32_t kTitle = 50, kTitleSource = 51, kTitleVideo = 52, kAudioEn = 53, kAudioFr = 54,
                              kSubEn = 55, kSubFr = 56;
inline constexpr std::int32_t kChapter1 = 60, kChapter2 = 62, kChapter3 = 64;
inline constexpr std::int32_t kChapter1Video = 61, kChapter2Video = 63, kChapter3Video = 65;
// The chapter names must stay consecutive, because the chapter loop in demoTree() counts up from
// the first.
inline constexpr std::int32_t kTable = 79, kTitleName = 80, kAudioEnName = 82, kAudioFrName = 83, kChapter1Name = 84,
                              kChapter2Name = 85, kChapter3Name = 86;
}  // namespace demo

// English main menu (three buttons over segment A: play, chapters, audio), English chapter menu in the
// same segment, French title menu in segment B, German menu; one title with three chapters, two audio
// and two subtitle tracks, named in English and French.
inline MenuTree demoTree(std::u16string_view defaultLanguage = u"") {
    using namespace demo;
    // Each call builds a new tree, so a test may change its own freely.
    MenuTree t;
    t.root().setDefaultLanguage(defaultLanguage);

    auto& media = t.add<Media>(t.root(), kMedia);
    auto& menuTracks = t.add<MenuTracks>(media, kMenuTracks);
    t.source(menuTracks, kMenuSegmentA, kOffsetA);
    t.source(menuTracks, kMenuSegmentB, kOffsetB);
    // Tracks of segment A share streams and differ by frames: on stream 00 the main menu has 0 to
    // 99 and the chapter menu 100 to 199, and on stream 02 each highlight is a single frame.
    t.track(menuTracks, kMainVideo, kMenuSegmentA, u"00dc", 0, 99);
    t.track(menuTracks, kMainAudio, kMenuSegmentA, u"01wb", 0, 4);
    t.track(menuTracks, kHighlight1, kMenuSegmentA, u"02sb", 0, 0);
    t.track(menuTracks, kHighlight2, kMenuSegmentA, u"02sb", 1, 1);
    t.track(menuTracks, kHighlight3, kMenuSegmentA, u"02sb", 2, 2);
    t.track(menuTracks, kChapterMenuVideo, kMenuSegmentA, u"00dc", 100, 199);
    t.track(menuTracks, kFrenchVideo, kMenuSegmentB, u"00dc", 0, 49);
    t.track(menuTracks, kChapterHighlight, kMenuSegmentA, u"02sb", 3, 3);

    auto& title = t.add<Title>(media, kTitle);
    title.setTranslationLookupID(kTitleName);
    // The defaults are track ids and must match tracks added below; here they pick the English
    // audio and subtitles.
    title.setDefaultAudioTrack(u"01wb");
    title.setDefaultSubtitleTrack(u"03sb");
    t.source(title, kTitleSource, kTitleOffset);
    // An end of -1 leaves the end open; the title's subtitles and its last chapter do the same.
    t.track(title, kTitleVideo, kTitleSource, u"00dc", 0, -1);
    t.track(title, kAudioEn, kTitleSource, u"01wb", 0, 300, u"en", kAudioEnName);
    t.track(title, kAudioFr, kTitleSource, u"02wb", 0, 300, u"fr", kAudioFrName);
    // The subtitle tracks pass no lookup id, so unlike the audio tracks they have no translated
    // name.
    t.track(title, kSubEn, kTitleSource, u"03sb", 0, -1, u"en");
    t.track(title, kSubFr, kTitleSource, u"04sb", 0, -1, u"fr");
    // Each row holds chapter id, video track id, first frame and last frame. The order of rows
    // gives the chapter numbers that seekChapter() takes.
    const std::int32_t chapters[][4] = {{kChapter1, kChapter1Video, 0, 99},
                                        {kChapter2, kChapter2Video, 100, 199},
                                        {kChapter3, kChapter3Video, 200, -1}};
    std::int32_t name = kChapter1Name;
    for (const auto& [id, video, start, end] : chapters) {
        auto& chapter = t.add<Chapter>(title, id);
        chapter.setTranslationLookupID(name++);
        t.track(chapter, video, kTitleSource, u"00dc", start, end);
    }

    auto& english = t.language(kEnglish, u"en", kMainMenu);
    auto& main = t.menu(english, kMainMenu, kMainVideo, kMainAudio, kPlayButton);
    // The holder with this id is added after the buttons; links are numbers, so the order does not
    // matter here.
    main.setEndActionID(kMainEnd);
    auto& playButton = t.button(main, kPlayButton, kHighlight1);
    t.rect(playButton, 131, 10, 10, 100, 20);
    // The buttons form a column from play to chapters to audio. It does not wrap, and no button
    // has a left or right neighbour, which is what makes left() find nothing to do.
    playButton.setDownAction(kChaptersButton);
    t.play(t.buttonAction(playButton, kPlayAction), 36, kTitle, kTitle);
    auto& chaptersButton = t.button(main, kChaptersButton, kHighlight2);
    t.rect(chaptersButton, 132, 10, 40, 100, 20);
    chaptersButton.setUpAction(kPlayButton);
    chaptersButton.setDownAction(kAudioButton);
    t.goToMenu(t.buttonAction(chaptersButton, kChaptersAction), 34, kChapterMenu);
    auto& audioButton = t.button(main, kAudioButton, kHighlight3);
    t.rect(audioButton, 133, 10, 70, 100, 20);
    audioButton.setUpAction(kChaptersButton);
    // This action starts nothing: it sets the title's audio choice to the French track, and the
    // menu stays.
    t.select<AudioSelectAction>(t.buttonAction(audioButton, kAudioAction), 43, kTitle, u"02wb");
    t.goToMenu(t.add<Action>(main, kMainEnd), 44, kMainMenu);  // the menu loops

    // The chapter menu's one button has no rectangle and no neighbours, so it is reached through
    // select().
    auto& chapterMenu = t.menu(english, kChapterMenu, kChapterMenuVideo, -1, kChapterButton, u"chapter");
    auto& chapterButton = t.button(chapterMenu, kChapterButton, kChapterHighlight);
    // Chapter 2 rather than the first, so its start at frame 100 differs from the start of the
    // title.
    t.play(t.buttonAction(chapterButton, kChapterAction), 45, kTitle, kChapter2);

    auto& french = t.language(kFrench, u"fr", kFrenchMenu);
    // The type "title" makes this the tree's title menu. Its video lies in segment B, so showing
    // it moves segmentPosition() from 1000 to 3000.
    auto& frenchMenu = t.menu(french, kFrenchMenu, kFrenchVideo, -1, kFrenchButton, u"title");
    t.button(frenchMenu, kFrenchButton, kHighlight1);

    auto& german = t.language(kGerman, u"de", kGermanMenu);
    // Reuses the main menu's video and first highlight, but has no audio and keeps the default
    // type.
    auto& germanMenu = t.menu(german, kGermanMenu, kMainVideo, -1, kGermanButton);
    t.button(germanMenu, kGermanButton, kHighlight1);

    auto& table = t.add<TranslationTable>(t.root(), kTable);
    t.lookup(table, kTitleName, {{u"en", u"Feature"}, {u"fr", u"Film"}});
    t.lookup(table, kAudioEnName, {{u"en", u"English"}, {u"fr", u"Anglais"}});
    t.lookup(table, kAudioFrName, {{u"en", u"French"}, {u"fr", u"Francais"}});
    // The chapters have English names and no French ones, unlike the title and the audio tracks.
    t.lookup(table, kChapter1Name, {{u"en", u"Opening"}});
    t.lookup(table, kChapter2Name, {{u"en", u"Middle"}});
    t.lookup(table, kChapter3Name, {{u"en", u"End"}});
    return t;
}

// The argument order differs from that of PlayItem: the segment comes before the times, so items
// given in frames can leave the times at zero.
inline PlayItem item(std::string code, std::int32_t start, std::int32_t end, std::int64_t segment,
                     double startTime = 0.0, double endTime = 0.0) {
    return PlayItem{std::move(code), start, end, startTime, endTime, segment};
}

// Loads the tree into the driver through the chunk it writes, as a file would carry it.
inline NavResult load(MenuDriver& driver, const MenuTree& tree, std::string_view language = "") {
    // The driver is given bytes, not the tree, so later changes to the tree do not reach it until
    // it is loaded again.
    const std::vector<std::byte> chunk = tree.chunk();
    return driver.loadMenu(chunk, language);
}

}  // namespace vexo::test
