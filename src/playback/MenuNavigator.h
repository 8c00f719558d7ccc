// The menu navigation: holds a file's menu model and the navigation state (the menu shown, the current
// button, the playing title, each title's track choice) and turns every viewer action into a play list
// and a play kind. Operations take the caller's play list slot and play kind and write them.
//
// Not thread-safe by itself: MenuDriver serialises the calls.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "menu/MenuNodes.h"
#include "playback/NavigationTypes.h"

namespace vexo {

class MenuNavigator {
public:
    MenuNavigator();
    ~MenuNavigator();
    MenuNavigator(const MenuNavigator&) = delete;
    MenuNavigator& operator=(const MenuNavigator&) = delete;

    // ---- loading --------------------------------------------------------------------------------
    // Replaces the model with the tree of the chunk (8-byte header included) and enters the starting
    // menu of the preferred language, else of the model's default language, else of the first one.
    NavResult loadMenu(std::span<const std::byte> chunk, std::string_view preferredLanguage, PlayListSlot& list,
                       PlayKind& kind);
    // The same for a tree that is already built; the navigator takes it over.
    NavResult loadModel(std::unique_ptr<VexoMediaManager> model, std::string_view preferredLanguage, PlayListSlot& list,
                        PlayKind& kind);
    void resetModel();

    // ---- menus ----------------------------------------------------------------------------------
    // The play list of the current menu; keepButton keeps the highlighted button (the same menu again).
    NavResult enterMenu(PlayListSlot& list, PlayKind& kind, bool keepButton);
    // Takes over the track choices of the current menu's entry action.
    NavResult applyEntryAction();
    NavResult goToMenu(std::int32_t menuId, PlayListSlot& list, PlayKind& kind);
    NavResult goToButton(std::int32_t buttonId, PlayListSlot& list, PlayKind& kind);
    // A menu of the current language, entered afresh with its entry action.
    NavResult showMenu(PlayListSlot& list, PlayKind& kind, std::int32_t menuId);
    NavResult performAction(const MenuNode& action, PlayListSlot& list, PlayKind& kind);
    // The shown menu's media, or the playing title, has ended.
    NavResult menuEnded(PlayListSlot& list, PlayKind& kind);
    NavResult selectButton(PlayListSlot& list, PlayKind& kind);
    NavResult moveUp(PlayListSlot& list, PlayKind& kind);
    NavResult moveDown(PlayListSlot& list, PlayKind& kind);
    NavResult moveLeft(PlayListSlot& list, PlayKind& kind);
    NavResult moveRight(PlayListSlot& list, PlayKind& kind);

    // ---- pointer (menu picture pixels) ----------------------------------------------------------
    // The button under the point, the last one in child order when several hold it; -1 for none.
    [[nodiscard]] std::int32_t hitTest(std::int32_t x, std::int32_t y) const;
    NavResult pointerMove(std::int32_t x, std::int32_t y, PlayListSlot& list, PlayKind& kind);
    NavResult pointerClick(std::int32_t x, std::int32_t y, PlayListSlot& list, PlayKind& kind);

    // Found or NotFound; menuId is -1 unless something was found (findRootMenu: the id is given even
    // when it names nothing).
    NavResult findTitleMenu(std::int32_t& menuId) const;
    NavResult findRootMenu(std::int32_t& menuId) const;

    // ---- titles ---------------------------------------------------------------------------------
    NavResult makePlayItem(std::int32_t trackId, PlayItem& item) const;
    NavResult playTitleAction(const PlayAction& action, PlayListSlot& list, PlayKind& kind);
    // A jump to a title or to a chapter of a title, by object id.
    NavResult playMediaObject(std::int32_t mediaObjectId, PlayListSlot& list, PlayKind& kind);

    // ---- track choices --------------------------------------------------------------------------
    NavResult setAudioChoice(std::int32_t titleId, std::string_view code);
    NavResult setSubtitleChoice(std::int32_t titleId, std::string_view code);
    // The stored code, "none" when the title has no selection record.
    [[nodiscard]] std::string getAudioChoice(std::int32_t titleId) const;
    [[nodiscard]] std::string getSubtitleChoice(std::int32_t titleId) const;
    // The first title with a track of the language gets it as its choice; the others keep theirs.
    NavResult applyDefaultAudioLanguage(std::string_view language);
    NavResult applyDefaultSubtitleLanguage(std::string_view language);

    // ---- catalogue ------------------------------------------------------------------------------
    // The text of a translation lookup in the language, else its first translation, else "".
    [[nodiscard]] std::u16string translationText(std::int32_t lookupId, std::u16string_view language) const;
    NavResult titleCatalog(Catalog& catalog) const;
    NavResult chapterCatalog(std::int32_t titleId, Catalog& catalog) const;
    NavResult audioTrackCatalog(std::int32_t titleId, Catalog& catalog) const;
    NavResult subtitleTrackCatalog(std::int32_t titleId, Catalog& catalog) const;
    // The playing title: Done, or NotReady when no title plays.
    NavResult currentTitle(CatalogEntry& entry) const;

    // ---- state ----------------------------------------------------------------------------------
    [[nodiscard]] const VexoMediaManager* model() const { return model_.get(); }
    [[nodiscard]] const VexoMediaMenu* currentMenu() const { return currentMenu_; }
    [[nodiscard]] const ButtonMenu* currentButton() const { return currentButton_; }
    [[nodiscard]] const LanguageMenus* currentLanguageMenus() const { return currentLanguageMenus_; }
    [[nodiscard]] std::int32_t currentMenuId() const { return currentMenuId_; }
    [[nodiscard]] std::int32_t currentButtonId() const;
    [[nodiscard]] const std::u16string& currentLanguage() const { return currentLanguage_; }
    [[nodiscard]] NavigationState navigationState() const { return navigationState_; }
    [[nodiscard]] std::int32_t currentTitleId() const { return currentTitleId_; }
    [[nodiscard]] const std::vector<TitleSelection>& selections() const { return selections_; }

private:
    enum class TrackKind { Audio, Subtitle };

    // The rest of a load once the model is in place: selections, language, starting menu.
    NavResult enterModel(std::string_view preferredLanguage, PlayListSlot& list, PlayKind& kind);

    NavResult moveTo(std::int32_t buttonId, PlayListSlot& list, PlayKind& kind);
    NavResult setChoice(TrackKind which, std::int32_t titleId, std::string_view code);
    [[nodiscard]] std::string choiceFor(TrackKind which, const Title& title) const;
    NavResult applyDefaultLanguage(TrackKind which, std::string_view language);
    NavResult trackCatalog(TrackKind which, std::int32_t titleId, Catalog& catalog) const;
    NavResult applySelectAction(const MenuNode& select, bool& handled);
    [[nodiscard]] const TitleSelection* selectionOf(std::int32_t titleId) const;
    [[nodiscard]] const Media* media() const;
    [[nodiscard]] const MediaSource* sourceOfTrack(std::int32_t trackId) const;

    std::vector<TitleSelection> selections_;
    std::unique_ptr<VexoMediaManager> model_;
    // References into the model; cleared whenever the model goes.
    const VexoMediaMenu* currentMenu_ = nullptr;
    const ButtonMenu* currentButton_ = nullptr;
    const LanguageMenus* currentLanguageMenus_ = nullptr;
    std::int32_t currentMenuId_ = 0;
    std::u16string currentLanguage_;
    NavigationState navigationState_ = NavigationState::NothingLoaded;
    std::int32_t currentTitleId_ = -1;
    // How many menus without media of their own are being entered inside one another, each running its
    // end action at once; a model whose such menus lead round in a circle is stopped at the limit.
    int immediateEndDepth_ = 0;
};

}  // namespace vexo
