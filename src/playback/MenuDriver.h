// The navigation as the playback controller and the filter use it: the menu navigation plus the last
// play list and play kind, the two default languages, and the catalogue by number. The controller owns
// one for the life of the filter.
//
// Every operation is safe to call from any thread: event operations run on the filter's main thread,
// while the queries, the default-language setters and the track switches come from the application's
// threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "playback/MenuNavigator.h"
#include "playback/NavigationTypes.h"
#include "support/Result.h"

namespace vexo {

class MenuDriver : protected MenuNavigator {
public:
    MenuDriver();
    ~MenuDriver();
    MenuDriver(const MenuDriver&) = delete;
    MenuDriver& operator=(const MenuDriver&) = delete;

    // ---- event operations: each first drops the stored play list, then stores the new one ----------
    // The menu chunk with its 8-byte header.
    NavResult loadMenu(std::span<const std::byte> chunk, std::string_view preferredLanguage);
    NavResult menuEnded();
    NavResult select();
    NavResult up();
    NavResult down();
    NavResult left();
    NavResult right();
    NavResult pointerMove(std::int32_t x, std::int32_t y);
    NavResult pointerClick(std::int32_t x, std::int32_t y);
    NavResult rootMenu();
    NavResult titleMenu();
    // Chapter n of the playing title, title n of the titles (from 1); NoTarget when there is none.
    NavResult seekChapter(std::int32_t n);
    NavResult seekTitle(std::int32_t n);

    // ---- the stored play list ----------------------------------------------------------------------
    [[nodiscard]] bool hasVideo() const;
    [[nodiscard]] bool hasAudio() const;
    [[nodiscard]] bool hasSubtitle() const;
    // -1 when there is no such item.
    [[nodiscard]] std::int32_t videoStartFrame() const;
    [[nodiscard]] std::int32_t audioStartFrame() const;
    [[nodiscard]] std::int32_t subtitleStartFrame() const;
    [[nodiscard]] std::int32_t videoEndFrame() const;
    [[nodiscard]] std::int32_t audioEndFrame() const;
    [[nodiscard]] std::int32_t subtitleEndFrame() const;
    // The stream number of the item's track code; -1 when there is no such item.
    [[nodiscard]] std::int32_t videoStream() const;
    [[nodiscard]] std::int32_t audioStream() const;
    [[nodiscard]] std::int32_t subtitleStream() const;
    // Of the first item; 0 without a play list.
    [[nodiscard]] std::int64_t segmentPosition() const;
    [[nodiscard]] PlayKind playKind() const;
    // A copy of the stored play list (none after a failed operation).
    [[nodiscard]] PlayListSlot playList() const;
    // Whether the current language names a root menu (an id above 0, even one that names nothing).
    [[nodiscard]] bool hasRootMenu() const;
    [[nodiscard]] bool hasTitleMenu() const;
    // Their object ids; -1 when there is none.
    [[nodiscard]] std::int32_t rootMenuId() const;
    [[nodiscard]] std::int32_t titleMenuId() const;

    // ---- default languages: two lower-case letters ---------------------------------------------------
    // Stored, announced on the standard output and applied to the loaded titles; E_POINTER for null.
    HResult setDefaultAudioLanguage(const char* language);
    HResult setDefaultSubtitleLanguage(const char* language);
    // Writes the two letters to buffer[0] and buffer[1], without a terminator; E_POINTER for null.
    HResult getDefaultAudioLanguage(char* buffer) const;
    HResult getDefaultSubtitleLanguage(char* buffer) const;

    // ---- catalogue by number (from 1) ----------------------------------------------------------------
    // Object ids; -1 when the number names nothing (or no title plays, for the playing title's lists).
    [[nodiscard]] std::int32_t chapterIdByNumber(std::int32_t n) const;
    [[nodiscard]] std::int32_t titleIdByNumber(std::int32_t n) const;
    [[nodiscard]] std::int32_t audioTrackIdByNumber(std::int32_t n) const;
    [[nodiscard]] std::int32_t subtitleTrackIdByNumber(std::int32_t n) const;
    // The playing title's track choice from a track's id; -1 switches the track off. NoTarget when no
    // title plays, NotFound when the id is not one of the title's tracks.
    NavResult setAudioTrackById(std::int32_t trackId);
    NavResult setSubtitleTrackById(std::int32_t trackId);
    // The same by track number (from 1). A number that names no track of the playing title is NotFound
    // and changes nothing (through the id it would read as "switch the track off").
    NavResult setAudioTrackByNumber(std::int32_t n);
    NavResult setSubtitleTrackByNumber(std::int32_t n);
    // The name and its terminator, when entry n exists and its name has at most capacity characters (the
    // buffer then needs capacity + 1 places). Otherwise false, and the buffer is untouched.
    bool audioTrackName(std::int32_t n, char16_t* buffer, std::int32_t capacity) const;
    bool subtitleTrackName(std::int32_t n, char16_t* buffer, std::int32_t capacity) const;
    bool chapterName(std::int32_t n, char16_t* buffer, std::int32_t capacity) const;
    bool titleName(std::int32_t n, char16_t* buffer, std::int32_t capacity) const;
    // 0 without a playing title.
    [[nodiscard]] std::int32_t chapterCount() const;
    // -1 without a Media node.
    [[nodiscard]] std::int32_t titleCount() const;
    // 0 when no title plays, -1 when the playing title is not catalogued.
    [[nodiscard]] std::int32_t currentTitleNumber() const;

    // Whole catalogues, named in the menus' language (for listings).
    NavResult titleCatalog(Catalog& catalog) const;
    NavResult chapterCatalog(std::int32_t titleId, Catalog& catalog) const;
    NavResult audioTrackCatalog(std::int32_t titleId, Catalog& catalog) const;
    NavResult subtitleTrackCatalog(std::int32_t titleId, Catalog& catalog) const;
    NavResult currentTitle(CatalogEntry& entry) const;
    [[nodiscard]] std::u16string translationText(std::int32_t lookupId, std::u16string_view language) const;

    // ---- resume: where each title was left for a menu (a new menu forgets them all) -----------------
    void rememberTitlePosition(std::int32_t titleId, std::int32_t videoChunk);
    void forgetTitlePosition(std::int32_t titleId);
    [[nodiscard]] std::optional<std::int32_t> titlePosition(std::int32_t titleId) const;
    // The stored play list's video section starts at frame instead; false without a video item.
    bool setVideoStartFrame(std::int32_t frame);

    // ---- navigation state ---------------------------------------------------------------------------
    [[nodiscard]] NavigationState navigationState() const;
    [[nodiscard]] std::int32_t currentMenuId() const;
    [[nodiscard]] std::int32_t currentButtonId() const;  // -1 for none
    [[nodiscard]] std::int32_t currentTitleId() const;
    [[nodiscard]] std::u16string currentLanguage() const;
    [[nodiscard]] std::string audioChoice(std::int32_t titleId) const;
    [[nodiscard]] std::string subtitleChoice(std::int32_t titleId) const;
    [[nodiscard]] bool hasModel() const;
    // Runs f with the loaded model (none when there is none) under the driver's lock, so that no load
    // frees the model while f reads it, and returns what f returns. f must not call the driver: its lock
    // is not re-entrant. No pointer into the model may outlive f.
    template <typename F>
    decltype(auto) withModel(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(MenuNavigator::model());
    }

private:
    enum class Kind { Video, Audio, Subtitle };
    enum class Names { Audio, Subtitle, Chapters, Titles };

    [[nodiscard]] const PlayItem* firstItem(Kind kind) const;
    [[nodiscard]] std::int32_t itemField(Kind kind, std::int32_t PlayItem::*field) const;
    [[nodiscard]] std::int32_t streamOf(Kind kind) const;
    [[nodiscard]] std::optional<std::int32_t> playingTitle() const;
    [[nodiscard]] Catalog catalogOf(Names which) const;
    [[nodiscard]] std::int32_t idByNumber(Names which, std::int32_t n) const;
    bool nameOf(Names which, std::int32_t n, char16_t* buffer, std::int32_t capacity) const;
    NavResult setTrackById(Names which, std::int32_t trackId);
    NavResult storeTrackById(Names which, std::int32_t trackId);
    NavResult setTrackByNumber(Names which, std::int32_t n);
    HResult setDefaultLanguage(Names which, const char* language);

    // Guards every field of the navigation and of this driver. A leaf lock: nothing else is taken while
    // it is held, except the console's own lock when a default language is announced.
    mutable std::mutex mutex_;
    PlayKind playKind_ = PlayKind::Title;
    PlayListSlot playList_;
    std::array<char, 3> defaultAudioLanguage_{};
    std::array<char, 3> defaultSubtitleLanguage_{};
    std::map<std::int32_t, std::int32_t> titlePositions_;  // title id -> last video chunk delivered
};

}  // namespace vexo
