// Shared by the menu tests: catching the library's exceptions, and a tree with every chunk type.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "menu/MenuChunkUtility.h"
#include "menu/MenuNodes.h"
#include "menu/MetaDataNodes.h"
#include "support/Utf.h"

namespace vexo::test {

// Plain copy of what a test needs from an exception, so it stays usable after the exception object
// is deleted.
struct CaughtMenuError {
    std::string message;  // UTF-8
    // True when the exception was a MenuVersionException, which the common base type alone would
    // not tell.
    bool version = false;
};

// What f throws as a MenuException (owned at once), or none when it returns.
template <typename F>
std::optional<CaughtMenuError> menuError(F&& f) {
    // The library throws pointers, so the handler takes one; it also matches pointers to derived
    // exceptions. Anything else that is thrown passes through to the test framework.
    try {
        std::forward<F>(f)();
    } catch (MenuException* e) {
        // Ownership is taken before the message is converted, so the exception is freed even if
        // the conversion throws.
        std::unique_ptr<MenuException> owned(e);
        return CaughtMenuError{utf16ToUtf8(owned->getMessage()),
                               dynamic_cast<MenuVersionException*>(owned.get()) != nullptr};
    }
    return std::nullopt;
}

template <typename Node>
Node& add(MenuNode& parent, std::int32_t id) {
    // The id from the constructor is replaced by the given one. The parent then owns the node, and
    // the returned reference is valid only while the node exists.
    auto node = std::make_unique<Node>();
    node->setObjectID(id);
    return parent.addChild(std::move(node));
}

// The ending of the track id decides what start and end mean: with "01wb", 0.0 and 1.5 are times,
// and with "00dc", 0 and 24 are frames. The pair that is not used keeps its defaults.
inline MediaTrack& addTrack(MenuNode& parent, std::int32_t id, std::u16string_view trackID, double start, double end) {
    auto& track = add<MediaTrack>(parent, id);
    // Every track names source 50 and lookup 71, also those under a title with a source of its
    // own. These are plain ids, and their targets need not exist yet.
    track.setMediaSourceID(50);
    track.setTrackID(trackID);
    if (trackID.ends_with(u"wb")) {
        track.setStartTime(start);
        track.setEndTime(end);
        track.setType(u"audio");
    } else {
        // The cast drops any fraction, so frame positions should be passed as whole numbers.
        track.setStartFrame(static_cast<std::int32_t>(start));
        track.setEndFrame(static_cast<std::int32_t>(end));
        // Any ending other than "wb" or "dc" is treated as a subtitle.
        track.setType(trackID.ends_with(u"dc") ? u"video" : u"subtitle");
    }
    track.setLanguageCode(u"en");
    track.setTranslationLookupID(71);
    return track;
}

// Menus with buttons and every kind of action, the menus' media, a title with a chapter and a nested
// title, translations; optionally a metadata branch, which the writer leaves out.
inline std::unique_ptr<VexoMediaManager> sampleTree(bool withMetaData = false) {
    // All ids are set by hand, so two separately built trees compare equal and tests can name
    // nodes by number.
    auto root = std::make_unique<VexoMediaManager>();
    root->setObjectID(1);
    root->setStartingMenuID(10);
    root->setDefaultLanguage(u"en");

    auto& english = add<LanguageMenus>(*root, 2);
    english.setLanguageCode(u"en");
    english.setStartingMenuID(10);
    // Differs from the starting menu 10, so the getter returns the stored value here and not its
    // fallback.
    english.setRootMenuID(11);

    auto& main = add<VexoMediaMenu>(english, 10);
    // Refers to tracks 51 and 52, which are added further down under the menu tracks.
    main.setBackgroundVideoID(51);
    main.setBackgroundAudioID(52);
    main.setStartingMenuItemID(20);
    main.setEndActionID(30);
    main.setEntryActionID(31);
    main.setMenuName(u"Main");
    main.setMenuType(u"title");

    auto& play = add<ButtonMenu>(main, 20);
    play.setOverlayID(53);
    // Both directions lead to button 21, and that button leads back to 20, so the two form a ring.
    play.setUpAction(21);
    play.setDownAction(21);
    play.setSelectAction(22);
    play.setText(u"Play");
    auto& area = add<MenuRectangle>(play, 23);
    area.setLeft(10);
    area.setTop(20);
    area.setWidth(100);
    area.setHeight(40);
    auto& playAction = add<Action>(play, 22);
    auto& start = add<PlayAction>(playAction, 24);
    start.setTitleID(60);
    start.setMediaObjectID(60);
    auto& resume = add<PlayFromCurrentOffsetAction>(playAction, 25);
    resume.setTitleID(60);
    // Names Chapter 61 inside Title 60, whereas the play action above uses 60 for both ids.
    resume.setMediaObjectID(61);

    auto& chapters = add<ButtonMenu>(main, 21);
    chapters.setOverlayID(53);
    chapters.setUpAction(20);
    chapters.setDownAction(20);
    chapters.setSelectAction(26);
    chapters.setText(u"Chapters");
    auto& go = add<Action>(chapters, 26);
    add<MenuTransitionAction>(go, 27).setMenuID(11);
    add<ButtonTransitionAction>(go, 28).setButtonMenuID(20);

    auto& end = add<Action>(main, 30);
    auto& subtitle = add<SubtitleSelectAction>(end, 32);
    subtitle.setTitleID(60);
    subtitle.setTrackID(u"02sb");
    auto& audio = add<AudioSelectAction>(end, 33);
    audio.setTitleID(60);
    audio.setTrackID(u"01wb");
    // An action without children, to cover the empty case; the menu names it as its entry action.
    add<Action>(main, 31);

    auto& chapterMenu = add<VexoMediaMenu>(english, 11);
    chapterMenu.setMenuName(u"Chapters");
    chapterMenu.setMenuType(u"chapter");

    auto& media = add<Media>(*root, 3);
    auto& menuTracks = add<MenuTracks>(media, 40);
    auto& menuSource = add<MediaSource>(menuTracks, 50);
    menuSource.setFileOffset(4096);
    // The largest value of 32 unsigned bits. Read as a signed 32-bit number it would become -1.
    menuSource.setFileSize(0xFFFFFFFFLL);
    addTrack(menuTracks, 51, u"00dc", 0, 24);
    addTrack(menuTracks, 52, u"01wb", 0.0, 1.5);
    addTrack(menuTracks, 53, u"02sb", 10, 20);

    auto& title = add<Title>(media, 60);
    title.setTranslationLookupID(70);
    title.setDefaultAudioTrack(u"01wb");
    title.setDefaultSubtitleTrack(u"02sb");
    auto& source = add<MediaSource>(title, 62);
    source.setFileOffset(100000);
    source.setFileSize(5000);
    addTrack(title, 63, u"00dc", 0, 1000);
    // The fractional end time is what the round trip test uses to check the conversion to
    // milliseconds and back.
    addTrack(title, 64, u"01wb", 0.0, 40.002);
    auto& chapter = add<Chapter>(title, 61);
    chapter.setTranslationLookupID(71);
    addTrack(chapter, 65, u"00dc", 0, 500);
    // Has nothing but its id, so it covers a title inside a title and a title without children.
    add<Title>(title, 66);

    auto& table = add<TranslationTable>(*root, 4);
    auto& titleName = add<TranslationLookup>(table, 70);
    auto& en = add<Translation>(titleName, 72);
    en.setLanguageCode(u"en");
    en.setText(u"Feature");
    auto& de = add<Translation>(titleName, 73);
    de.setLanguageCode(u"de");
    // Characters outside ASCII show whether text keeps its encoding.
    de.setText(u"Hauptfilm \u00fc\u00df");
    auto& chapterName = add<TranslationLookup>(table, 71);
    auto& one = add<Translation>(chapterName, 74);
    one.setLanguageCode(u"en");
    one.setText(u"Chapter 1");

    // Added last, so the rest of the tree has the same nodes in the same order with or without it.
    // That lets a tree written with metadata be compared with one built without.
    if (withMetaData) {
        auto& meta = add<MetaData>(*root, 5);
        add<TitleMetaData>(meta, 80).setText(u"Feature");
        auto& rate = add<FrameRateMetaData>(meta, 81);
        rate.setTrackID(u"00dc");
        rate.setRate(25);
        rate.setScale(1);
    }
    return root;
}

}  // namespace vexo::test
