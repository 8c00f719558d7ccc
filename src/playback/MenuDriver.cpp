/*
 * Puts one mutex in front of the inherited menu navigation and keeps the play list that the last
 * event operation produced. An event operation takes the lock, empties the stored list and lets
 * the navigator fill it along with the play kind; later queries read frames, streams and the
 * segment position from that list. Lookups by number build a catalogue and index it from 1.
 * firstItem, playingTitle, catalogOf, idByNumber and storeTrackById expect the lock to be held
 * already. As std::mutex is not recursive, code that holds it calls MenuNavigator:: methods
 * instead of this class's locking methods of the same name.
 */
#include "playback/MenuDriver.h"

#include <algorithm>
#include <string>

#include "playback/TrackCode.h"
#include "support/Console.h"
#include "support/StringUtility.h"

namespace vexo {

namespace {

// Entry n (from 1) of a catalogue, or none.
const CatalogEntry* entryAt(const Catalog& catalog, std::int32_t n) {
    // The lower bound has to be tested by itself: 0 would pass the size test and then wrap to a
    // huge index. With three entries, 1 gives index 0, 3 gives index 2, and 0 or 4 gives null. The
    // result points into the caller's catalogue, so that catalogue must outlive it.
    if (n < 1 || static_cast<std::size_t>(n) > catalog.size()) return nullptr;
    return &catalog[static_cast<std::size_t>(n) - 1];
}

// The view ends at the first zero, so this relies on the third character staying zero. It refers
// to the array itself and changes meaning once the array is rewritten.
std::string_view asText(const std::array<char, 3>& language) { return std::string_view(language.data()); }

}  // namespace

MenuDriver::MenuDriver() = default;
MenuDriver::~MenuDriver() = default;

// ---- event operations ---------------------------------------------------------------------------

NavResult MenuDriver::loadMenu(std::span<const std::byte> chunk, std::string_view preferredLanguage) {
    std::lock_guard lock(mutex_);
    // Both are cleared before the new menu is parsed, so a failed load leaves no play list and no
    // positions of the earlier menu. Positions are keyed by title id, and the same id may stand
    // for another title in the new menu.
    playList_.reset();
    titlePositions_.clear();
    return MenuNavigator::loadMenu(chunk, preferredLanguage, playList_, playKind_);
}

void MenuDriver::rememberTitlePosition(std::int32_t titleId, std::int32_t videoChunk) {
    std::lock_guard lock(mutex_);
    // A second call for the same title overwrites its earlier position.
    titlePositions_[titleId] = videoChunk;
}

void MenuDriver::forgetTitlePosition(std::int32_t titleId) {
    std::lock_guard lock(mutex_);
    titlePositions_.erase(titleId);
}

std::optional<std::int32_t> MenuDriver::titlePosition(std::int32_t titleId) const {
    std::lock_guard lock(mutex_);
    const auto found = titlePositions_.find(titleId);
    if (found == titlePositions_.end()) return std::nullopt;
    // The value is copied out under the lock, so the caller holds nothing that a later load could
    // invalidate.
    return found->second;
}

bool MenuDriver::setVideoStartFrame(std::int32_t frame) {
    std::lock_guard lock(mutex_);
    // firstItem is const because the queries share it. The list belongs to this non-const object,
    // so writing through the pointer is legitimate. Just the first video item changes, and its end
    // frame stays as it was.
    auto* item = const_cast<PlayItem*>(firstItem(Kind::Video));
    if (item == nullptr) return false;
    item->startFrame = frame;
    return true;
}

NavResult MenuDriver::menuEnded() {
    std::lock_guard lock(mutex_);
    // Emptying the slot first means that a step which produces nothing leaves no old list behind
    // to be taken for its result. playKind_ is not reset with it, so it says nothing about whether
    // a list exists.
    playList_.reset();
    return MenuNavigator::menuEnded(playList_, playKind_);
}

NavResult MenuDriver::select() {
    std::lock_guard lock(mutex_);
    playList_.reset();
    // The stored members go in as output arguments, so the new list and its kind become visible to
    // other threads together, when the lock is released.
    return selectButton(playList_, playKind_);
}

NavResult MenuDriver::up() {
    std::lock_guard lock(mutex_);
    playList_.reset();
    return moveUp(playList_, playKind_);
}

NavResult MenuDriver::down() {
    std::lock_guard lock(mutex_);
    playList_.reset();
    return moveDown(playList_, playKind_);
}

NavResult MenuDriver::left() {
    std::lock_guard lock(mutex_);
    playList_.reset();
    return moveLeft(playList_, playKind_);
}

NavResult MenuDriver::right() {
    std::lock_guard lock(mutex_);
    playList_.reset();
    return moveRight(playList_, playKind_);
}

NavResult MenuDriver::pointerMove(std::int32_t x, std::int32_t y) {
    std::lock_guard lock(mutex_);
    playList_.reset();
    // The qualification is needed: unqualified, the name would find this very method, which would
    // try to take the lock again.
    return MenuNavigator::pointerMove(x, y, playList_, playKind_);
}

NavResult MenuDriver::pointerClick(std::int32_t x, std::int32_t y) {
    std::lock_guard lock(mutex_);
    playList_.reset();
    return MenuNavigator::pointerClick(x, y, playList_, playKind_);
}

NavResult MenuDriver::rootMenu() {
    std::lock_guard lock(mutex_);
    playList_.reset();
    std::int32_t menuId = -1;
    const NavResult found = findRootMenu(menuId);
    // A failed search returns with the play list already emptied, so even an unsuccessful request
    // for the menu discards the previous list.
    if (found != NavResult::Done) return found;
    return showMenu(playList_, playKind_, menuId);
}

NavResult MenuDriver::titleMenu() {
    std::lock_guard lock(mutex_);
    playList_.reset();
    std::int32_t menuId = -1;
    const NavResult found = findTitleMenu(menuId);
    if (found != NavResult::Done) return found;
    return showMenu(playList_, playKind_, menuId);
}

NavResult MenuDriver::seekChapter(std::int32_t n) {
    std::lock_guard lock(mutex_);
    playList_.reset();
    // The number is resolved against the title playing now, under the same lock as the jump, so
    // the title cannot change in between. -1 covers both no playing title and a number outside the
    // list.
    const std::int32_t id = idByNumber(Names::Chapters, n);
    if (id == -1) return NavResult::NoTarget;
    return playMediaObject(id, playList_, playKind_);
}

NavResult MenuDriver::seekTitle(std::int32_t n) {
    std::lock_guard lock(mutex_);
    playList_.reset();
    // Titles are numbered over the whole file, so unlike a chapter jump this works without a
    // playing title.
    const std::int32_t id = idByNumber(Names::Titles, n);
    if (id == -1) return NavResult::NoTarget;
    return playMediaObject(id, playList_, playKind_);
}

// ---- the stored play list -----------------------------------------------------------------------

const PlayItem* MenuDriver::firstItem(Kind kind) const {
    // The caller must hold the lock. The pointer returned goes into playList_ and dies with the
    // next event operation, which is why the public queries hand out values instead.
    if (!playList_) return nullptr;
    const std::string_view suffix = kind == Kind::Video   ? kVideoSuffix
                                    : kind == Kind::Audio ? kAudioSuffix
                                                          : kSubtitleSuffix;
    // The kind is recognised by the suffix of the track code, not by position. When several items
    // share a kind, the first in list order wins.
    const auto found = std::find_if(playList_->begin(), playList_->end(),
                                    [suffix](const PlayItem& item) { return hasKindSuffix(item.trackCode, suffix); });
    return found != playList_->end() ? &*found : nullptr;
}

// One lookup serves the six frame queries through a pointer to member. Each call locks separately,
// so two calls in a row may see different play lists; playList() gives one consistent copy.
std::int32_t MenuDriver::itemField(Kind kind, std::int32_t PlayItem::*field) const {
    std::lock_guard lock(mutex_);
    const PlayItem* item = firstItem(kind);
    return item != nullptr ? item->*field : -1;
}

std::int32_t MenuDriver::streamOf(Kind kind) const {
    std::lock_guard lock(mutex_);
    const PlayItem* item = firstItem(kind);
    // The stream number is derived from the track code at each call, not stored, so it follows
    // whatever play list is current.
    return item != nullptr ? streamNumberOf(item->trackCode) : -1;
}

bool MenuDriver::hasVideo() const {
    std::lock_guard lock(mutex_);
    return firstItem(Kind::Video) != nullptr;
}

bool MenuDriver::hasAudio() const {
    std::lock_guard lock(mutex_);
    return firstItem(Kind::Audio) != nullptr;
}

bool MenuDriver::hasSubtitle() const {
    std::lock_guard lock(mutex_);
    return firstItem(Kind::Subtitle) != nullptr;
}

std::int32_t MenuDriver::videoStartFrame() const { return itemField(Kind::Video, &PlayItem::startFrame); }
std::int32_t MenuDriver::audioStartFrame() const { return itemField(Kind::Audio, &PlayItem::startFrame); }
std::int32_t MenuDriver::subtitleStartFrame() const { return itemField(Kind::Subtitle, &PlayItem::startFrame); }
std::int32_t MenuDriver::videoEndFrame() const { return itemField(Kind::Video, &PlayItem::endFrame); }
std::int32_t MenuDriver::audioEndFrame() const { return itemField(Kind::Audio, &PlayItem::endFrame); }
std::int32_t MenuDriver::subtitleEndFrame() const { return itemField(Kind::Subtitle, &PlayItem::endFrame); }
std::int32_t MenuDriver::videoStream() const { return streamOf(Kind::Video); }
std::int32_t MenuDriver::audioStream() const { return streamOf(Kind::Audio); }
std::int32_t MenuDriver::subtitleStream() const { return streamOf(Kind::Subtitle); }

std::int64_t MenuDriver::segmentPosition() const {
    std::lock_guard lock(mutex_);
    // 0 also stands for an empty list, so a caller cannot tell that case from a segment at
    // position 0 by this value alone.
    return playList_ && !playList_->empty() ? playList_->front().segmentPosition : 0;
}

PlayKind MenuDriver::playKind() const {
    std::lock_guard lock(mutex_);
    return playKind_;
}

PlayListSlot MenuDriver::playList() const {
    std::lock_guard lock(mutex_);
    // The return value is copied before the guard releases the lock, so the caller's copy is
    // unaffected by later events.
    return playList_;
}

// Takes the lock through rootMenuId, so it must not be called with the lock held.
bool MenuDriver::hasRootMenu() const { return rootMenuId() > 0; }

std::int32_t MenuDriver::rootMenuId() const {
    std::lock_guard lock(mutex_);
    if (currentLanguageMenus() == nullptr) return -1;
    // The search result is ignored on purpose and the id alone decides. Starting from -1 makes a
    // search that writes nothing read as no menu, and an id of 0 or below is reported as -1 too.
    std::int32_t menuId = -1;
    (void)findRootMenu(menuId);
    return menuId > 0 ? menuId : -1;
}

bool MenuDriver::hasTitleMenu() const { return titleMenuId() > 0; }

std::int32_t MenuDriver::titleMenuId() const {
    std::lock_guard lock(mutex_);
    // Unlike the root menu, this needs just a loaded model and does not ask for menus in the
    // current language.
    if (MenuNavigator::model() == nullptr) return -1;
    std::int32_t menuId = -1;
    (void)findTitleMenu(menuId);
    return menuId > 0 ? menuId : -1;
}

// ---- default languages --------------------------------------------------------------------------

HResult MenuDriver::setDefaultLanguage(Names which, const char* language) {
    if (language == nullptr) return kE_POINTER;
    const std::string lower = StringUtility::toLowerCase(language);
    std::lock_guard lock(mutex_);
    std::array<char, 3>& stored = which == Names::Audio ? defaultAudioLanguage_ : defaultSubtitleLanguage_;
    // Clearing first keeps letters of the old code from surviving a shorter one: without it, "de"
    // followed by "f" would read "fe".
    stored = {};
    // At most two characters are copied, so the third stays zero and ends the text for asText.
    // "ENG" is stored as "en", "E" as "e", and an empty string clears the default.
    std::copy_n(lower.begin(), std::min<std::size_t>(lower.size(), 2), stored.begin());
    const std::string_view code = asText(stored);
    if (which == Names::Audio) {
        consoleWrite("default audio lang: " + std::string(code) + "\n");
        (void)applyDefaultAudioLanguage(code);
    } else {
        consoleWrite("default subtitle lang: " + std::string(code) + "\n");
        (void)applyDefaultSubtitleLanguage(code);
    }
    // The outcome of applying the language to the titles is dropped: the default is stored and the
    // call succeeds either way.
    return kS_OK;
}

HResult MenuDriver::setDefaultAudioLanguage(const char* language) { return setDefaultLanguage(Names::Audio, language); }

HResult MenuDriver::setDefaultSubtitleLanguage(const char* language) {
    return setDefaultLanguage(Names::Subtitle, language);
}

HResult MenuDriver::getDefaultAudioLanguage(char* buffer) const {
    if (buffer == nullptr) return kE_POINTER;
    std::lock_guard lock(mutex_);
    // Exactly two characters are written, so the caller must add its own terminator. Both are zero
    // until a default has been set, and the second is zero after a one-letter code.
    std::copy_n(defaultAudioLanguage_.begin(), 2, buffer);
    return kS_OK;
}

HResult MenuDriver::getDefaultSubtitleLanguage(char* buffer) const {
    if (buffer == nullptr) return kE_POINTER;
    std::lock_guard lock(mutex_);
    std::copy_n(defaultSubtitleLanguage_.begin(), 2, buffer);
    return kS_OK;
}

// ---- catalogue by number ------------------------------------------------------------------------

std::optional<std::int32_t> MenuDriver::playingTitle() const {
    CatalogEntry entry;
    // Any result other than Done counts as no playing title, which lets the callers test one
    // optional. The lock must be held.
    if (MenuNavigator::currentTitle(entry) != NavResult::Done) return std::nullopt;
    return entry.id;
}

// The catalogue of the playing title (or of the file, for titles); empty when there is none.
Catalog MenuDriver::catalogOf(Names which) const {
    Catalog catalog;
    // Titles belong to the file, so they are answered before the playing title is looked up; the
    // other three lists depend on that title.
    if (which == Names::Titles) {
        (void)MenuNavigator::titleCatalog(catalog);
        return catalog;
    }
    const std::optional<std::int32_t> title = playingTitle();
    if (!title) return catalog;
    switch (which) {
    case Names::Audio: (void)MenuNavigator::audioTrackCatalog(*title, catalog); break;
    case Names::Subtitle: (void)MenuNavigator::subtitleTrackCatalog(*title, catalog); break;
    case Names::Chapters: (void)MenuNavigator::chapterCatalog(*title, catalog); break;
    // Already answered above; the case is here so that the switch names every enumerator.
    case Names::Titles: break;
    }
    return catalog;
}

std::int32_t MenuDriver::idByNumber(Names which, std::int32_t n) const {
    // The catalogue is kept in a local because entryAt returns a pointer into it; the id is copied
    // out before it goes. It is rebuilt at each call, so a number is valid just for the title
    // playing at that moment.
    const Catalog catalog = catalogOf(which);
    const CatalogEntry* entry = entryAt(catalog, n);
    return entry != nullptr ? entry->id : -1;
}

std::int32_t MenuDriver::chapterIdByNumber(std::int32_t n) const {
    std::lock_guard lock(mutex_);
    return idByNumber(Names::Chapters, n);
}

std::int32_t MenuDriver::titleIdByNumber(std::int32_t n) const {
    std::lock_guard lock(mutex_);
    return idByNumber(Names::Titles, n);
}

std::int32_t MenuDriver::audioTrackIdByNumber(std::int32_t n) const {
    std::lock_guard lock(mutex_);
    return idByNumber(Names::Audio, n);
}

std::int32_t MenuDriver::subtitleTrackIdByNumber(std::int32_t n) const {
    std::lock_guard lock(mutex_);
    return idByNumber(Names::Subtitle, n);
}

NavResult MenuDriver::setTrackById(Names which, std::int32_t trackId) {
    std::lock_guard lock(mutex_);
    return storeTrackById(which, trackId);
}

NavResult MenuDriver::setTrackByNumber(Names which, std::int32_t n) {
    std::lock_guard lock(mutex_);
    // Tested first so that no playing title gives NoTarget; idByNumber alone returns -1 for that
    // as well as for a bad number. The lock is held through to the store, so the number and the
    // choice refer to the same title.
    if (!playingTitle()) return NavResult::NoTarget;
    const std::int32_t trackId = idByNumber(which, n);
    if (trackId == -1) return NavResult::NotFound;
    return storeTrackById(which, trackId);
}

NavResult MenuDriver::storeTrackById(Names which, std::int32_t trackId) {
    const std::optional<std::int32_t> title = playingTitle();
    if (!title) return NavResult::NoTarget;
    // The choice is stored per title as a track code, not as an id. Any value of which other than
    // Audio writes the subtitle choice, so callers pass only Audio or Subtitle.
    auto store = [&](std::string_view code) {
        return which == Names::Audio ? setAudioChoice(*title, code) : setSubtitleChoice(*title, code);
    };
    // Switching off comes before the catalogue search, since -1 is a command here and would
    // otherwise end as NotFound.
    if (trackId == -1) return store(kNoTrackCode);
    const Catalog catalog = catalogOf(which);
    for (const CatalogEntry& entry : catalog) {
        if (entry.id != trackId) continue;
        // A track whose id is too long for a track code cannot be chosen.
        if (!entry.code || entry.code->size() > kTrackCodeLength) return NavResult::BadReference;
        return store(*entry.code);
    }
    return NavResult::NotFound;
}

NavResult MenuDriver::setAudioTrackById(std::int32_t trackId) { return setTrackById(Names::Audio, trackId); }
NavResult MenuDriver::setSubtitleTrackById(std::int32_t trackId) { return setTrackById(Names::Subtitle, trackId); }
NavResult MenuDriver::setAudioTrackByNumber(std::int32_t n) { return setTrackByNumber(Names::Audio, n); }
NavResult MenuDriver::setSubtitleTrackByNumber(std::int32_t n) { return setTrackByNumber(Names::Subtitle, n); }

bool MenuDriver::nameOf(Names which, std::int32_t n, char16_t* buffer, std::int32_t capacity) const {
    // A negative capacity must be refused before the cast below, where -1 would become a huge size
    // and let any name through.
    if (buffer == nullptr || capacity < 0) return false;
    std::lock_guard lock(mutex_);
    const Catalog catalog = catalogOf(which);
    const CatalogEntry* entry = entryAt(catalog, n);
    // The capacity leaves out the terminator: a four-letter name passes with capacity 4 and fills
    // five places, while capacity 3 refuses it. Names are refused whole, not cut short, and
    // nothing is written before this test.
    if (entry == nullptr || entry->name.size() > static_cast<std::size_t>(capacity)) return false;
    std::copy(entry->name.begin(), entry->name.end(), buffer);
    buffer[entry->name.size()] = u'\0';
    return true;
}

bool MenuDriver::audioTrackName(std::int32_t n, char16_t* buffer, std::int32_t capacity) const {
    return nameOf(Names::Audio, n, buffer, capacity);
}

bool MenuDriver::subtitleTrackName(std::int32_t n, char16_t* buffer, std::int32_t capacity) const {
    return nameOf(Names::Subtitle, n, buffer, capacity);
}

bool MenuDriver::chapterName(std::int32_t n, char16_t* buffer, std::int32_t capacity) const {
    return nameOf(Names::Chapters, n, buffer, capacity);
}

bool MenuDriver::titleName(std::int32_t n, char16_t* buffer, std::int32_t capacity) const {
    return nameOf(Names::Titles, n, buffer, capacity);
}

std::int32_t MenuDriver::chapterCount() const {
    std::lock_guard lock(mutex_);
    // No playing title and a title without chapters both give 0, because catalogOf returns an
    // empty catalogue for either.
    return static_cast<std::int32_t>(catalogOf(Names::Chapters).size());
}

std::int32_t MenuDriver::titleCount() const {
    std::lock_guard lock(mutex_);
    Catalog catalog;
    // Calls the navigator directly instead of catalogOf, which drops the result and would make a
    // failure look like a file with no titles.
    if (MenuNavigator::titleCatalog(catalog) != NavResult::Done) return -1;
    return static_cast<std::int32_t>(catalog.size());
}

std::int32_t MenuDriver::currentTitleNumber() const {
    std::lock_guard lock(mutex_);
    CatalogEntry entry;
    const NavResult playing = MenuNavigator::currentTitle(entry);
    // NotReady is singled out as 0 before the other failures, which give -1.
    if (playing == NavResult::NotReady) return 0;
    Catalog catalog;
    if (playing != NavResult::Done || MenuNavigator::titleCatalog(catalog) != NavResult::Done) return -1;
    // The number is the place in the title catalogue, counted from 1 to match titleIdByNumber.
    // With ids 10, 20, 30 and title 20 playing, the result is 2; if an id occurred twice, the
    // first place would count.
    for (std::size_t i = 0; i < catalog.size(); ++i)
        if (catalog[i].id == entry.id) return static_cast<std::int32_t>(i + 1);
    return -1;
}

NavResult MenuDriver::titleCatalog(Catalog& catalog) const {
    std::lock_guard lock(mutex_);
    // This and the following queries only add the lock around the navigator's method of the same
    // name. The data lands in the caller's own object, so it can be read after the lock is
    // released.
    return MenuNavigator::titleCatalog(catalog);
}

NavResult MenuDriver::chapterCatalog(std::int32_t titleId, Catalog& catalog) const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::chapterCatalog(titleId, catalog);
}

NavResult MenuDriver::audioTrackCatalog(std::int32_t titleId, Catalog& catalog) const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::audioTrackCatalog(titleId, catalog);
}

NavResult MenuDriver::subtitleTrackCatalog(std::int32_t titleId, Catalog& catalog) const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::subtitleTrackCatalog(titleId, catalog);
}

NavResult MenuDriver::currentTitle(CatalogEntry& entry) const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::currentTitle(entry);
}

std::u16string MenuDriver::translationText(std::int32_t lookupId, std::u16string_view language) const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::translationText(lookupId, language);
}

// ---- navigation state ---------------------------------------------------------------------------

NavigationState MenuDriver::navigationState() const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::navigationState();
}

std::int32_t MenuDriver::currentMenuId() const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::currentMenuId();
}

std::int32_t MenuDriver::currentButtonId() const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::currentButtonId();
}

std::int32_t MenuDriver::currentTitleId() const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::currentTitleId();
}

std::u16string MenuDriver::currentLanguage() const {
    std::lock_guard lock(mutex_);
    return MenuNavigator::currentLanguage();
}

std::string MenuDriver::audioChoice(std::int32_t titleId) const {
    std::lock_guard lock(mutex_);
    return getAudioChoice(titleId);
}

std::string MenuDriver::subtitleChoice(std::int32_t titleId) const {
    std::lock_guard lock(mutex_);
    return getSubtitleChoice(titleId);
}

bool MenuDriver::hasModel() const {
    std::lock_guard lock(mutex_);
    // The answer can be outdated as soon as the lock is released. Code that goes on to read the
    // model should use withModel and test the pointer it receives there.
    return MenuNavigator::model() != nullptr;
}

}  // namespace vexo
