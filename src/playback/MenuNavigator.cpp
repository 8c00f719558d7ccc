/*
 * Turns menu and viewer actions into play lists. A load takes over a parsed tree, records each
 * title's default tracks, picks a language and enters its starting menu; from then on moves,
 * clicks, ends of media and jumps resolve ids in that tree to tracks and their sources. Buttons
 * and menu ends lead through performAction, which hands over to goToMenu, goToButton or
 * playTitleAction; these set the current menu, button or title and write the caller's list and
 * kind. A list slot without a value means nothing was built, which differs from an empty list. The
 * current menu, button and language pointers point into the tree, so a load has to succeed before
 * any navigation.
 */
#include "playback/MenuNavigator.h"

#include <exception>
#include <utility>

#include "menu/MenuChunkUtility.h"
#include "menu/MenuException.h"
#include "menu/MenuTags.h"
#include "playback/NodeLookup.h"
#include "playback/TrackCode.h"
#include "support/VexoException.h"

namespace vexo {

namespace {

// Menus without media of their own run their end action on entry; when those actions lead from one such
// menu to another in a circle, this many nested entries end the walk.
constexpr int kMaxImmediateEndActions = 16;

// Button overlays do not count: a menu with buttons but neither background video nor background
// audio is treated as having no media, so its end action runs instead of its buttons being shown.
bool hasNoMediaOfItsOwn(const VexoMediaMenu& menu) {
    return menu.getBackgroundVideoID() == kNoObjectID && menu.getBackgroundAudioID() == kNoObjectID;
}

// Counts one nested entry for the lifetime of a scope. The destructor takes it back on each way
// out, exceptions included, so the counter is 0 again once the outermost entry returns. Copying is
// barred because a copy would count down twice for one count up.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

// The code a select action names; none when its TrackID is too long for a track code.
template <typename Select>
std::optional<std::string> selectedCode(const MenuNode& node) {
    // A node may carry the tag of a select action without being of its class; the cast then yields
    // null and the caller sees the same empty result as for an overlong TrackID.
    const auto* select = dynamic_cast<const Select*>(&node);
    if (select == nullptr) return std::nullopt;
    return trackCodeOf(select->getTrackID());
}

// Gives kNoObjectID for a node of another class. applySelectAction calls it after selectedCode has
// succeeded for the same class, so there the cast has already held once.
template <typename Select>
std::int32_t selectedTitle(const MenuNode& node) {
    const auto* select = dynamic_cast<const Select*>(&node);
    return select != nullptr ? select->getTitleID() : kNoObjectID;
}

}  // namespace

MenuNavigator::MenuNavigator() = default;
MenuNavigator::~MenuNavigator() = default;

std::int32_t MenuNavigator::currentButtonId() const {
    return currentButton_ != nullptr ? currentButton_->getObjectID() : kNoObjectID;
}

// Null both without a model and for a model without media, so callers test the one pointer for
// both cases.
const Media* MenuNavigator::media() const { return model_ != nullptr ? model_->getMedia() : nullptr; }

// The pointer goes into selections_ and holds only until the next load refills that vector.
const TitleSelection* MenuNavigator::selectionOf(std::int32_t titleId) const {
    for (const TitleSelection& selection : selections_)
        if (selection.titleId == titleId) return &selection;
    return nullptr;
}

// ---- loading ------------------------------------------------------------------------------------

void MenuNavigator::resetModel() {
    // The raw pointers go before the tree they point into, so none is left dangling. Selections,
    // language, navigation state and playing title id are not touched here; enterModel clears the
    // selections itself.
    currentMenu_ = nullptr;
    currentButton_ = nullptr;
    currentLanguageMenus_ = nullptr;
    currentMenuId_ = 0;
    model_.reset();
}

// The old model is dropped before parsing starts, so a chunk that cannot be parsed leaves the
// navigator without a model rather than with the previous one.
NavResult MenuNavigator::loadMenu(std::span<const std::byte> chunk, std::string_view preferredLanguage,
                                  PlayListSlot& list, PlayKind& kind) {
    resetModel();
    try {
        model_ = MenuChunkUtility::parseMenu(chunk);
    } catch (MenuVersionException* raw) {
        // The parser throws these exceptions by pointer, so the handler has to delete the object;
        // the unique_ptr does that on return. Handlers are tried from top to bottom, and the
        // version case stands first to keep its own result.
        std::unique_ptr<MenuVersionException> owned(raw);
        model_.reset();
        return NavResult::UnsupportedVersion;
    } catch (MenuException* raw) {
        std::unique_ptr<MenuException> owned(raw);
        model_.reset();
        return NavResult::MenuFailed;
    } catch (VexoException* raw) {
        std::unique_ptr<VexoException> owned(raw);
        model_.reset();
        return NavResult::MenuFailed;
    } catch (const std::exception&) {
        model_.reset();
        return NavResult::MenuFailed;
    }
    if (model_ == nullptr) return NavResult::MenuFailed;
    return enterModel(preferredLanguage, list, kind);
}

NavResult MenuNavigator::loadModel(std::unique_ptr<VexoMediaManager> model, std::string_view preferredLanguage,
                                   PlayListSlot& list, PlayKind& kind) {
    resetModel();
    model_ = std::move(model);
    // The previous model is already gone here, so passing a null tree amounts to unloading and
    // reports MenuFailed.
    if (model_ == nullptr) return NavResult::MenuFailed;
    return enterModel(preferredLanguage, list, kind);
}

NavResult MenuNavigator::enterModel(std::string_view preferredLanguage, PlayListSlot& list, PlayKind& kind) {
    // Selections are rebuilt before the entry action runs at the end of this method: setChoice
    // refuses a title that has no record yet, so an entry action run earlier would fail with
    // BadReference.
    selections_.clear();
    const Media* titles = media();
    if (titles == nullptr) return NavResult::BadReference;
    // Looks only at the direct children of the media node. A title nested in another gets no
    // record, which choiceFor covers and setChoice answers with BadReference.
    for (const MenuNode* node : titles->getChildrenByTagName(tags::Title)) {
        const auto* title = dynamic_cast<const Title*>(node);
        if (title == nullptr) continue;
        selections_.push_back({title->getObjectID(), cutTrackCode(std::u16string_view(title->getDefaultAudioTrack())),
                               cutTrackCode(std::u16string_view(title->getDefaultSubtitleTrack()))});
    }

    const std::vector<LanguageMenus*> languages = model_->getLanguageMenus();
    if (languages.empty()) return NavResult::NoLanguageMenus;
    // Exact comparison of language codes; when several entries share a code, the first one wins.
    auto withCode = [&languages](std::u16string_view code) -> const LanguageMenus* {
        for (const LanguageMenus* menus : languages)
            if (menus->getLanguageCode() == code) return menus;
        return nullptr;
    };
    const LanguageMenus* chosen = nullptr;
    // Each step is tried only if the one before found nothing. With menus for "en" and "de", a
    // preferred "fr" and a default of "de", the first lookup gives null and the second picks "de";
    // were the default "it", the front entry "en" would be used.
    if (!preferredLanguage.empty()) chosen = withCode(MenuChunkUtility::toWide(preferredLanguage));
    if (chosen == nullptr && !model_->getDefaultLanguage().empty()) chosen = withCode(model_->getDefaultLanguage());
    if (chosen == nullptr) chosen = languages.front();

    currentLanguageMenus_ = chosen;
    currentLanguage_ = chosen->getLanguageCode();
    currentMenuId_ = chosen->getStartingMenuID();
    currentMenu_ = findNode<VexoMediaMenu>(chosen, currentMenuId_, tags::VexoMediaMenu);
    if (currentMenu_ == nullptr) return NavResult::MenuFailed;

    // The entry action comes first so that its track choices are stored before enterMenu, which
    // may start a title at once when the menu has no media of its own.
    NavResult result = applyEntryAction();
    if (result == NavResult::Done) result = enterMenu(list, kind, false);
    return result;
}

// ---- menus --------------------------------------------------------------------------------------

NavResult MenuNavigator::applyEntryAction() {
    if (currentMenu_ == nullptr) return NavResult::NotReady;
    // Ids below 1 mean that the menu has no entry action, so 0 counts as none here, unlike the end
    // and select actions, where 0 is looked up.
    if (currentMenu_->getEntryActionID() < 1) return NavResult::Done;
    const MenuNode* action = currentMenu_->findByIdAndTag(currentMenu_->getEntryActionID(), tags::Action);
    if (action == nullptr) return NavResult::BadReference;
    // An entry action may hold nothing but track choices: a transition or play child ends it with
    // BadReference. Choices made by earlier children stay stored even when a later child fails.
    for (std::size_t i = 0; i < action->getChildCount(); ++i) {
        const MenuNode& child = *action->getChild(i);
        bool handled = false;
        const NavResult result = applySelectAction(child, handled);
        if (!handled) return NavResult::BadReference;
        if (result != NavResult::Done) return result;
    }
    return NavResult::Done;
}

// An AudioSelectAction or SubtitleSelectAction stores its choice; handled says whether it was one.
NavResult MenuNavigator::applySelectAction(const MenuNode& select, bool& handled) {
    // Set before the choice is tried, so that a select action that fails still counts as handled;
    // the caller can then tell a bad choice from a child of another kind.
    handled = true;
    std::optional<std::string> code;
    if (select.getTagName() == tags::AudioSelectAction) {
        code = selectedCode<AudioSelectAction>(select);
        if (!code) return NavResult::BadReference;
        return setAudioChoice(selectedTitle<AudioSelectAction>(select), *code);
    }
    if (select.getTagName() == tags::SubtitleSelectAction) {
        code = selectedCode<SubtitleSelectAction>(select);
        if (!code) return NavResult::BadReference;
        return setSubtitleChoice(selectedTitle<SubtitleSelectAction>(select), *code);
    }
    handled = false;
    return NavResult::BadReference;
}

// Builds the list in the order background video, background audio, button overlay, leaving out
// backgrounds the menu lacks. It does not run the entry action and does not set currentMenuId_;
// callers see to both. A failure empties the slot, but currentMenu_ and kind stay changed.
NavResult MenuNavigator::enterMenu(PlayListSlot& list, PlayKind& kind, bool keepButton) {
    if (currentMenu_ == nullptr) {
        list.reset();
        return NavResult::NotReady;
    }
    // Has to precede the check for missing media: menuEnded chooses its branch by this state, and
    // a leftover TitlePlaying would send it to the title menu instead of to this menu's end
    // action.
    navigationState_ = NavigationState::MenuShown;
    list.emplace();
    if (keepButton) {
        kind = PlayKind::SameMenu;
    } else {
        currentButton_ = nullptr;
        kind = PlayKind::Menu;
    }
    const VexoMediaMenu& menu = *currentMenu_;

    if (hasNoMediaOfItsOwn(menu)) {
        // The depth is 0 for the first such entry and 15 for the sixteenth, which still runs; the
        // seventeenth finds 16 and fails. Without the limit, a circle of these menus would recurse
        // until the stack ran out.
        if (immediateEndDepth_ >= kMaxImmediateEndActions) {
            list.reset();
            return NavResult::BadReference;
        }
        DepthGuard guard(immediateEndDepth_);
        // Recursion: menuEnded runs the end action, which may call goToMenu and so enterMenu
        // again. By the time this returns, currentMenu_ may be a different menu or a title may be
        // playing.
        return menuEnded(list, kind);
    }

    for (const std::int32_t trackId : {menu.getBackgroundVideoID(), menu.getBackgroundAudioID()}) {
        if (trackId < 0) continue;
        PlayItem item;
        const NavResult result = makePlayItem(trackId, item);
        if (result != NavResult::Done) {
            list.reset();
            return result;
        }
        list->push_back(std::move(item));
    }

    // A menu without a starting button is complete with its backgrounds alone. No overlay is
    // added, not even for a button kept from before.
    if (menu.getStartingMenuItemID() < 0) return NavResult::Done;
    const auto* first = findNode<ButtonMenu>(&menu, menu.getStartingMenuItemID(), tags::ButtonMenu);
    if (first == nullptr) {
        list.reset();
        return NavResult::BadReference;
    }
    // Kept only when there is one to keep: a menu shown again without a highlighted button gets its first.
    if (!keepButton || currentButton_ == nullptr) currentButton_ = first;

    // Built from currentButton_ and not from first, so a menu shown again gets the overlay of the
    // button that was highlighted.
    PlayItem overlay;
    const NavResult result = makePlayItem(currentButton_->getOverlayID(), overlay);
    if (result != NavResult::Done) {
        list.reset();
        return result;
    }
    list->push_back(std::move(overlay));
    return NavResult::Done;
}

// Follows a track to its source, both looked up under the media node. Null when either is missing,
// which includes a menu without a background video.
const MediaSource* MenuNavigator::sourceOfTrack(std::int32_t trackId) const {
    const Media* holder = media();
    const auto* track = findNode<MediaTrack>(holder, trackId, tags::MediaTrack);
    if (track == nullptr) return nullptr;
    return findNode<MediaSource>(holder, track->getMediaSourceID(), tags::MediaSource);
}

// Follows a menu transition, possibly into another language. Unlike showMenu it does not run the
// target's entry action. The state moves to the target before the list is built, so a later
// failure does not return to the former menu.
NavResult MenuNavigator::goToMenu(std::int32_t menuId, PlayListSlot& list, PlayKind& kind) {
    if (currentMenu_ == nullptr || currentLanguageMenus_ == nullptr) return NavResult::NotReady;
    // The search starts at the top of the tree, not at the current language, because the target
    // may belong to another language's menus; its parent then becomes the current language.
    const MenuNode* root = currentLanguageMenus_;
    while (root->getParent() != nullptr) root = root->getParent();
    const auto* menu = findNode<VexoMediaMenu>(root, menuId, tags::VexoMediaMenu);
    if (menu == nullptr) return NavResult::MenuFailed;
    const auto* menus = asNode<LanguageMenus>(menu->getParent(), tags::LanguageMenus);
    if (menus == nullptr) return NavResult::BadReference;

    const LanguageMenus* previousMenus = currentLanguageMenus_;
    const std::int32_t previousMenuId = currentMenuId_;
    currentMenu_ = menu;
    currentLanguageMenus_ = menus;
    currentLanguage_ = menus->getLanguageCode();

    if (menus != previousMenus) {
        // Set before entering, so that if the menu's end action leads on at once, the id written
        // by the nested transition is the one that stays.
        currentMenuId_ = menuId;
        return enterMenu(list, kind, false);
    }
    // The target is the menu already shown: the highlighted button is kept and the kind tells the
    // caller that the menu has not changed.
    if (previousMenuId == menuId) {
        kind = PlayKind::SameMenu;
        return enterMenu(list, kind, true);
    }

    // currentMenuId_ still names the menu being left while enterMenu runs, and nested transitions
    // rely on it. From menu 5 to menu 9 without media, whose end action leads back to 5, the
    // nested call finds 5 equal to 5 and reports SameMenu; if it leads to 6 instead, the video of
    // 6 is compared with that of 5, the one last shown.
    currentButton_ = nullptr;
    const NavResult result = enterMenu(list, kind, false);
    if (hasNoMediaOfItsOwn(*menu)) {
        // Its end action has already decided what comes next.
        if (currentMenu_ == menu) currentMenuId_ = menuId;
        return result;
    }
    // From here on the menu has media of its own, so no nested transition has taken place and the
    // id can be set even if building the list failed.
    currentMenuId_ = menuId;
    if (result != NavResult::Done) return result;

    // Menus whose background videos lie in the same segment switch in place.
    const auto* previous = findNode<VexoMediaMenu>(menus, previousMenuId, tags::VexoMediaMenu);
    const MediaSource* from = previous != nullptr ? sourceOfTrack(previous->getBackgroundVideoID()) : nullptr;
    const MediaSource* to = sourceOfTrack(menu->getBackgroundVideoID());
    // Without both segments the two menus cannot be compared: the new menu's list stays, started afresh.
    if (from == nullptr || to == nullptr) return NavResult::NotReady;
    // The file offset of the source stands for the segment. If both background videos have a
    // source at offset 4096, for instance, the kind set by enterMenu changes from Menu to InPlace,
    // while the list stays as built.
    if (from->getFileOffset() == to->getFileOffset()) kind = PlayKind::InPlace;
    return result;
}

// Highlights a button of the current menu; an id from another menu is a BadReference. The list
// holds the overlay alone, since the backgrounds go on playing, and the kind is InPlace. The
// button stays current even if its overlay cannot be resolved.
NavResult MenuNavigator::goToButton(std::int32_t buttonId, PlayListSlot& list, PlayKind& kind) {
    if (currentMenu_ == nullptr) return NavResult::NotReady;
    const auto* button = findNode<ButtonMenu>(currentMenu_, buttonId, tags::ButtonMenu);
    if (button == nullptr) {
        list.reset();
        return NavResult::BadReference;
    }
    currentButton_ = button;
    PlayItem overlay;
    const NavResult result = makePlayItem(button->getOverlayID(), overlay);
    if (result != NavResult::Done) {
        list.reset();
        return result;
    }
    kind = PlayKind::InPlace;
    list.emplace(PlayList{std::move(overlay)});
    return NavResult::Done;
}

NavResult MenuNavigator::showMenu(PlayListSlot& list, PlayKind& kind, std::int32_t menuId) {
    if (currentLanguageMenus_ == nullptr) return NavResult::NotReady;
    // Searches the current language only, in contrast to goToMenu. The menu and its id are set
    // before the entry action, which is read from currentMenu_.
    const auto* menu = findNode<VexoMediaMenu>(currentLanguageMenus_, menuId, tags::VexoMediaMenu);
    if (menu == nullptr) return NavResult::MenuFailed;
    currentMenu_ = menu;
    currentMenuId_ = menu->getObjectID();
    NavResult result = applyEntryAction();
    if (result == NavResult::Done) result = enterMenu(list, kind, false);
    return result;
}

// Runs the children in order and stops at the first result other than Done or NothingToDo.
// Children with unknown tags are passed over and leave the result as it was.
NavResult MenuNavigator::performAction(const MenuNode& action, PlayListSlot& list, PlayKind& kind) {
    // Clears the slot first, so that a value found in it at the end was put there by this action.
    list.reset();
    NavResult result = NavResult::Done;
    bool navigated = false;
    for (std::size_t i = 0; i < action.getChildCount(); ++i) {
        const MenuNode& child = *action.getChild(i);
        const std::u16string& tag = child.getTagName();
        if (tag == tags::MenuTransitionAction) {
            const auto* transition = dynamic_cast<const MenuTransitionAction*>(&child);
            result = transition != nullptr ? goToMenu(transition->getMenuID(), list, kind) : NavResult::BadReference;
            navigated = true;
        } else if (tag == tags::ButtonTransitionAction) {
            const auto* transition = dynamic_cast<const ButtonTransitionAction*>(&child);
            result =
                transition != nullptr ? goToButton(transition->getButtonMenuID(), list, kind) : NavResult::BadReference;
            navigated = true;
        } else if (tag == tags::PlayAction || tag == tags::PlayFromCurrentOffsetAction) {
            const auto* play = dynamic_cast<const PlayAction*>(&child);
            result = play != nullptr ? playTitleAction(*play, list, kind) : NavResult::BadReference;
            // Has to follow playTitleAction, which sets the kind to Title. The two play tags
            // differ in nothing else here.
            if (tag == tags::PlayFromCurrentOffsetAction) kind = PlayKind::Resume;
            navigated = true;
        } else if (tag == tags::AudioSelectAction || tag == tags::SubtitleSelectAction) {
            bool handled = false;
            const NavResult chosen = applySelectAction(child, handled);
            if (chosen != NavResult::Done) return chosen;
            // A track choice builds no list, so an action made up only of choices reports
            // NothingToDo and not an error. A choice followed by a menu transition goes on in the
            // loop, and the result of the transition replaces this one.
            result = NavResult::NothingToDo;
        }
        if (result != NavResult::Done && result != NavResult::NothingToDo) break;
    }
    if (result == NavResult::NothingToDo) return result;
    // The same menu again reports its own result even when it could not build a list.
    if (list.has_value() || (navigated && kind == PlayKind::SameMenu)) return result;
    // No list was built. An action without children or with unknown ones ends here although its
    // result is still Done, and a more exact result such as MenuFailed from goToMenu is replaced
    // by BadReference.
    return NavResult::BadReference;
}

// What has ended depends on the navigation state: after a title the viewer returns to a menu,
// after a menu its end action runs. enterMenu also calls this directly for menus without media.
NavResult MenuNavigator::menuEnded(PlayListSlot& list, PlayKind& kind) {
    switch (navigationState_) {
    case NavigationState::TitlePlaying: {
        std::int32_t menuId = kNoObjectID;
        NavResult result = findTitleMenu(menuId);
        // The root menu is the fallback only when there is no title menu; any other failure is
        // returned unchanged.
        if (result == NavResult::NotFound) result = findRootMenu(menuId);
        if (result != NavResult::Done) return result;
        return showMenu(list, kind, menuId);
    }
    case NavigationState::MenuShown: {
        // A menu entered without media of its own has started a list; a failure here leaves none.
        if (currentMenu_ == nullptr) {
            currentButton_ = nullptr;
            list.reset();
            return NavResult::MenuFailed;
        }
        const MenuNode* action = currentMenu_->findByIdAndTag(currentMenu_->getEndActionID(), tags::Action);
        if (action == nullptr) {
            list.reset();
            return NavResult::BadReference;
        }
        return performAction(*action, list, kind);
    }
    // Holds only until the first menu is entered or the first title starts; resetModel does not
    // bring this state back.
    case NavigationState::NothingLoaded: break;
    }
    return NavResult::NotReady;
}

NavResult MenuNavigator::selectButton(PlayListSlot& list, PlayKind& kind) {
    if (currentMenu_ == nullptr || currentLanguageMenus_ == nullptr) return NavResult::NotReady;
    // A negative id means that the button has no select action. That is not an error, so the
    // caller's list and kind stay untouched.
    if (currentButton_ == nullptr || currentButton_->getSelectAction() < 0) return NavResult::NothingToDo;
    const MenuNode* action = currentButton_->findByIdAndTag(currentButton_->getSelectAction(), tags::Action);
    if (action == nullptr) return NavResult::BadReference;
    return performAction(*action, list, kind);
}

// A negative id means there is no neighbour in that direction; the highlight stays and nothing is
// written.
NavResult MenuNavigator::moveTo(std::int32_t buttonId, PlayListSlot& list, PlayKind& kind) {
    if (buttonId < 0) return NavResult::NothingToDo;
    return goToButton(buttonId, list, kind);
}

// The four moves differ only in the neighbour they ask for. Despite its name, getUpAction gives
// the id of a button, not of an action, and it goes straight to goToButton.
NavResult MenuNavigator::moveUp(PlayListSlot& list, PlayKind& kind) {
    if (currentMenu_ == nullptr || currentLanguageMenus_ == nullptr) return NavResult::NotReady;
    if (currentButton_ == nullptr) return NavResult::NothingToDo;
    return moveTo(currentButton_->getUpAction(), list, kind);
}

NavResult MenuNavigator::moveDown(PlayListSlot& list, PlayKind& kind) {
    if (currentMenu_ == nullptr || currentLanguageMenus_ == nullptr) return NavResult::NotReady;
    if (currentButton_ == nullptr) return NavResult::NothingToDo;
    return moveTo(currentButton_->getDownAction(), list, kind);
}

NavResult MenuNavigator::moveLeft(PlayListSlot& list, PlayKind& kind) {
    if (currentMenu_ == nullptr || currentLanguageMenus_ == nullptr) return NavResult::NotReady;
    if (currentButton_ == nullptr) return NavResult::NothingToDo;
    return moveTo(currentButton_->getLeftAction(), list, kind);
}

NavResult MenuNavigator::moveRight(PlayListSlot& list, PlayKind& kind) {
    if (currentMenu_ == nullptr || currentLanguageMenus_ == nullptr) return NavResult::NotReady;
    if (currentButton_ == nullptr) return NavResult::NothingToDo;
    return moveTo(currentButton_->getRightAction(), list, kind);
}

// ---- pointer ------------------------------------------------------------------------------------

std::int32_t MenuNavigator::hitTest(std::int32_t x, std::int32_t y) const {
    std::int32_t hit = kNoObjectID;
    if (currentMenu_ == nullptr) return hit;
    for (const MenuNode* button : currentMenu_->getChildrenByTagName(tags::ButtonMenu)) {
        for (const MenuNode* node : button->getChildrenByTagName(tags::MenuRectangle)) {
            const auto* rect = dynamic_cast<const MenuRectangle*>(node);
            if (rect == nullptr) continue;
            // Wide arithmetic: a rectangle's far edge may lie beyond 32 bits.
            const std::int64_t left = rect->getLeft();
            const std::int64_t top = rect->getTop();
            // Both edges are inclusive: a rectangle with left 10 and width 5 is hit from x = 10 to
            // x = 15, which is six columns. Adjoining rectangles therefore share an edge, where
            // the later button wins.
            if (left <= x && x <= left + rect->getWidth() && top <= y && y <= top + rect->getHeight()) {
                hit = button->getObjectID();
                // Leaves only the loop over this button's rectangles. Later buttons are still
                // tested and may replace the hit, which makes the last one win.
                break;
            }
        }
    }
    return hit;
}

NavResult MenuNavigator::pointerMove(std::int32_t x, std::int32_t y, PlayListSlot& list, PlayKind& kind) {
    const std::int32_t buttonId = hitTest(x, y);
    if (buttonId == kNoObjectID) return NavResult::NothingToDo;
    // Runs for each move over a button, the highlighted one included, so the same overlay list may
    // be built again.
    return goToButton(buttonId, list, kind);
}

NavResult MenuNavigator::pointerClick(std::int32_t x, std::int32_t y, PlayListSlot& list, PlayKind& kind) {
    const std::int32_t buttonId = hitTest(x, y);
    if (buttonId == kNoObjectID) return NavResult::NothingToDo;
    // A hit implies that currentMenu_ is set, as hitTest finds nothing without it. The button
    // becomes current without its overlay being listed; the list comes from the select action
    // alone.
    currentButton_ = dynamic_cast<const ButtonMenu*>(currentMenu_->findById(buttonId));
    return selectButton(list, kind);
}

// Searches the menus of all languages in tree order and takes the first whose type is exactly
// "title".
NavResult MenuNavigator::findTitleMenu(std::int32_t& menuId) const {
    menuId = kNoObjectID;
    if (model_ == nullptr) return NavResult::NotReady;
    std::vector<MenuNode*> menus;
    model_->getDescendantsByTagName(tags::VexoMediaMenu, menus);
    for (const MenuNode* node : menus) {
        const auto* menu = dynamic_cast<const VexoMediaMenu*>(node);
        if (menu != nullptr && menu->getMenuType() == u"title") {
            menuId = menu->getObjectID();
            return NavResult::Done;
        }
    }
    return NavResult::NotFound;
}

NavResult MenuNavigator::findRootMenu(std::int32_t& menuId) const {
    menuId = kNoObjectID;
    if (currentLanguageMenus_ == nullptr) return NavResult::NotReady;
    menuId = currentLanguageMenus_->getRootMenuID();
    return currentLanguageMenus_->findById(menuId) != nullptr ? NavResult::Done : NavResult::NotFound;
}

// ---- titles -------------------------------------------------------------------------------------

NavResult MenuNavigator::makePlayItem(std::int32_t trackId, PlayItem& item) const {
    if (model_ == nullptr) return NavResult::NotReady;
    const Media* holder = media();
    if (holder == nullptr) return NavResult::BadReference;
    const auto* track = findNode<MediaTrack>(holder, trackId, tags::MediaTrack);
    if (track == nullptr) return NavResult::BadReference;
    const auto* source = findNode<MediaSource>(holder, track->getMediaSourceID(), tags::MediaSource);
    if (source == nullptr) return NavResult::BadReference;
    std::optional<std::string> code = trackCodeOf(track->getTrackID());
    if (!code) return NavResult::BadReference;
    item = PlayItem{std::move(*code),      track->getStartFrame(), track->getEndFrame(),
                    track->getStartTime(), track->getEndTime(),    source->getFileOffset()};
    return NavResult::Done;
}

std::string MenuNavigator::choiceFor(TrackKind which, const Title& title) const {
    if (const TitleSelection* selection = selectionOf(title.getObjectID()))
        return which == TrackKind::Audio ? selection->audioCode : selection->subtitleCode;
    // A title without a record of its own (one nested in another) plays its default tracks.
    return cutTrackCode(std::u16string_view(which == TrackKind::Audio ? title.getDefaultAudioTrack()
                                                                      : title.getDefaultSubtitleTrack()));
}

// Starts a title or one of its chapters with the tracks chosen for that title. The list always
// gets the video first, then audio and subtitle if chosen and present; without a video track
// nothing starts.
NavResult MenuNavigator::playTitleAction(const PlayAction& action, PlayListSlot& list, PlayKind& kind) {
    list.emplace();
    kind = PlayKind::Title;
    const std::int32_t titleId = action.getTitleID();
    const std::int32_t objectId = action.getMediaObjectID();
    // Each failure has to leave through this helper, because the slot already holds an empty list
    // that performAction would otherwise take for a result.
    auto fail = [&list](NavResult result) {
        list.reset();
        return result;
    };

    if (model_ == nullptr) return fail(NavResult::NotReady);
    const std::vector<MenuNode*> mediaNodes = model_->getChildrenByTagName(tags::Media);
    if (mediaNodes.size() != 1) return fail(NavResult::BadReference);
    const MenuNode* titleNode = std::as_const(*mediaNodes.front()).findById(titleId);
    if (titleNode == nullptr) return fail(NavResult::BadReference);
    // The object is looked up inside the title, so a chapter of another title is refused. To play
    // a whole title, the action names the title's own id in both places.
    const MenuNode* object = titleNode->findById(objectId);
    if (object == nullptr) return fail(NavResult::BadReference);

    std::vector<const MediaTrack*> tracks;
    if (object->getTagName() == tags::Title) {
        tracks = childrenOf<MediaTrack>(*object, tags::MediaTrack);
        // A title without tracks of its own starts with its first chapter: only that chapter's
        // tracks are listed.
        if (tracks.empty()) {
            const std::vector<MenuNode*> chapters = object->getChildrenByTagName(tags::Chapter);
            if (chapters.empty()) return fail(NavResult::BadReference);
            tracks = childrenOf<MediaTrack>(*chapters.front(), tags::MediaTrack);
        }
    } else if (object->getTagName() == tags::Chapter) {
        if (asNode<MenuNode>(object->getParent(), tags::Title) == nullptr) return fail(NavResult::BadReference);
        tracks = childrenOf<MediaTrack>(*object, tags::MediaTrack);
    } else {
        return fail(NavResult::BadReference);
    }

    const auto* title = dynamic_cast<const Title*>(titleNode);
    // If the node with this id is not a title object, both choices become "none" and only the
    // video is played.
    const std::string audioChoice = title != nullptr ? choiceFor(TrackKind::Audio, *title) : std::string(kNoTrackCode);
    const std::string subtitleChoice =
        title != nullptr ? choiceFor(TrackKind::Subtitle, *title) : std::string(kNoTrackCode);
    // A null choice takes the first track of the type, "none" takes no track, and any other code
    // must equal the whole TrackID. A code that matches nothing gives null, so the title plays
    // without that track instead of failing.
    auto firstOf = [&tracks](std::u16string_view type, const std::string* choice) -> const MediaTrack* {
        if (choice != nullptr && *choice == kNoTrackCode) return nullptr;
        const std::u16string wanted = choice != nullptr ? MenuChunkUtility::toWide(*choice) : std::u16string();
        for (const MediaTrack* track : tracks) {
            if (track->getType() != type) continue;
            if (choice == nullptr || track->getTrackID() == wanted) return track;
        }
        return nullptr;
    };
    const MediaTrack* video = firstOf(u"video", nullptr);
    if (video == nullptr) return fail(NavResult::BadReference);

    for (const MediaTrack* track : {video, firstOf(u"audio", &audioChoice), firstOf(u"subtitle", &subtitleChoice)}) {
        if (track == nullptr) continue;
        PlayItem item;
        const NavResult result = makePlayItem(track->getObjectID(), item);
        if (result != NavResult::Done) return fail(result);
        list->push_back(std::move(item));
    }
    // Only a title that starts changes what plays; a failed action leaves the menu as it was.
    navigationState_ = NavigationState::TitlePlaying;
    currentTitleId_ = titleId;
    return NavResult::Done;
}

// Finds the title that belongs to the id and plays through playTitleAction, so a jump follows the
// same rules as a button. Failures before that call leave the caller's list and kind untouched.
NavResult MenuNavigator::playMediaObject(std::int32_t mediaObjectId, PlayListSlot& list, PlayKind& kind) {
    const Media* holder = media();
    if (holder == nullptr) return NavResult::BadReference;
    const MenuNode* object = holder->findById(mediaObjectId);
    if (object == nullptr) return NavResult::BadReference;
    const MenuNode* title = nullptr;
    if (object->getTagName() == tags::Title)
        title = object;
    else if (asNode<MenuNode>(object->getParent(), tags::Title) != nullptr)
        title = object->getParent();
    else
        return NavResult::BadReference;

    PlayAction jump;
    jump.setTitleID(title->getObjectID());
    jump.setMediaObjectID(mediaObjectId);
    return playTitleAction(jump, list, kind);
}

// ---- track choices ------------------------------------------------------------------------------

NavResult MenuNavigator::setChoice(TrackKind which, std::int32_t titleId, std::string_view code) {
    for (TitleSelection& selection : selections_) {
        if (selection.titleId != titleId) continue;
        (which == TrackKind::Audio ? selection.audioCode : selection.subtitleCode) = cutTrackCode(code);
        return NavResult::Done;
    }
    return NavResult::BadReference;
}

NavResult MenuNavigator::setAudioChoice(std::int32_t titleId, std::string_view code) {
    return setChoice(TrackKind::Audio, titleId, code);
}

NavResult MenuNavigator::setSubtitleChoice(std::int32_t titleId, std::string_view code) {
    return setChoice(TrackKind::Subtitle, titleId, code);
}

std::string MenuNavigator::getAudioChoice(std::int32_t titleId) const {
    const TitleSelection* selection = selectionOf(titleId);
    return selection != nullptr ? selection->audioCode : std::string(kNoTrackCode);
}

std::string MenuNavigator::getSubtitleChoice(std::int32_t titleId) const {
    const TitleSelection* selection = selectionOf(titleId);
    return selection != nullptr ? selection->subtitleCode : std::string(kNoTrackCode);
}

NavResult MenuNavigator::applyDefaultLanguage(TrackKind which, std::string_view language) {
    const Media* holder = media();
    if (selections_.empty() || holder == nullptr) return NavResult::BadReference;
    const std::u16string wanted = MenuChunkUtility::toWide(language);
    const std::u16string_view type = which == TrackKind::Audio ? u"audio" : u"subtitle";
    // Needs both the type and the exact language code to match, and looks only at tracks directly
    // under the given node.
    auto matching = [&](const MenuNode& holderNode) -> const MediaTrack* {
        for (const MediaTrack* track : childrenOf<MediaTrack>(holderNode, tags::MediaTrack))
            if (track->getType() == type && track->getLanguageCode() == wanted) return track;
        return nullptr;
    };
    for (const Title* title : childrenOf<Title>(*holder, tags::Title)) {
        const MediaTrack* found = matching(*title);
        for (const MenuNode* chapter : title->getChildrenByTagName(tags::Chapter)) {
            // Tested before each chapter, so a track of the title itself takes precedence over
            // those in chapters, and an earlier chapter over a later one.
            if (found != nullptr) break;
            found = matching(*chapter);
        }
        if (found == nullptr) continue;
        const std::optional<std::string> code = trackCodeOf(found->getTrackID());
        if (!code) return NavResult::BadReference;
        // Returning here ends the search. If title 1 has only "en" tracks while titles 2 and 3
        // have "de", asking for "de" changes title 2 alone.
        return setChoice(which, title->getObjectID(), *code);
    }
    // A language that no title offers is not an error: the stored choices stay as they are.
    return NavResult::Done;
}

NavResult MenuNavigator::applyDefaultAudioLanguage(std::string_view language) {
    return applyDefaultLanguage(TrackKind::Audio, language);
}

NavResult MenuNavigator::applyDefaultSubtitleLanguage(std::string_view language) {
    return applyDefaultLanguage(TrackKind::Subtitle, language);
}

}  // namespace vexo
