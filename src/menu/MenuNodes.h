// The node classes of the menu object model. Each class's fields are one table (see MenuFields.h):
// X(access, kind, name, Accessor, default, (compare order, message)). The comparison prints the message
// of the first field that differs; fields are compared in the order the numbers give.
#pragma once

#include <cstdint>
#include <vector>

#include "menu/MenuFields.h"
#include "menu/MenuNode.h"
#include "menu/MenuTags.h"

namespace vexo {

// ---- the root -------------------------------------------------------------------------------------

#define VEXO_VEXO_MEDIA_MANAGER_FIELDS(X)                                                                 \
    X(Plain, Int64, menuOffset, MenuOffset, 0, (1, "VexoMediaManager menuOffset differ: %I64d, %I64d\n")) \
    X(Plain, Int32, startingMenuID, StartingMenuID, kNoObjectID,                                          \
      (2, "VexoMediaManager startingMenuID differ: %d %d\n"))                                             \
    X(Plain, Text, defaultLanguage, DefaultLanguage, u"", ())                                             \
    X(Plain, Text, version, Version, u"1.0", (3, "VexoMediaManager version differ : %s, %s\n"))           \
    X(Plain, Int32, menuVersion, MenuVersion, 1, (-1, "%T menu version  differ : %d, %d\n"))

// Declared ahead because the root's methods return pointers to these classes, which are defined
// further down; a pointer needs no complete type.
class Media;
class LanguageMenus;

class VexoMediaManager : public MenuNode {
    // The same table is given to the class definition in MenuNodes.cpp, so a field added to the
    // table reaches both places at once.
    VEXO_MENU_NODE_BODY(VexoMediaManager, VEXO_VEXO_MEDIA_MANAGER_FIELDS)
    // The first direct child tagged "Media", if it is a Media node.
    [[nodiscard]] Media* getMedia() const;
    // The direct children tagged "LanguageMenus", in child order.
    [[nodiscard]] std::vector<LanguageMenus*> getLanguageMenus() const;
};

// ---- menus ----------------------------------------------------------------------------------------

#define VEXO_LANGUAGE_MENUS_FIELDS(X)                                                                                  \
    X(Plain, Text, languageCode, LanguageCode, u"", (1, "Text differ : %s, %s\n"))                                     \
    X(Plain, Int32, startingMenuID, StartingMenuID, kNoObjectID, (2, "LanguageMenus startingMenuID differ: %d, %d\n")) \
    X(Effective, Int32, rootMenuID, RootMenuID, kNoObjectID, (3, "LanguageMenus rootMenuID differ: %d, %d\n"))

class LanguageMenus : public MenuNode {
    VEXO_MENU_NODE_BODY(LanguageMenus, VEXO_LANGUAGE_MENUS_FIELDS)
    // The root menu, or the starting menu when no root menu is set.
    [[nodiscard]] std::int32_t getRootMenuID() const {
        // The fallback is worked out on each read and never stored. With startingMenuID 5 and
        // rootMenuID -1 the result is 5; once rootMenuID is set to 8 it is 8. When both are -1 the
        // caller gets kNoObjectID and must be ready for it.
        return rootMenuID_ == kNoObjectID ? startingMenuID_ : rootMenuID_;
    }
};

#define VEXO_VEXO_MEDIA_MENU_FIELDS(X)                                                      \
    X(Plain, Int32, backgroundVideoID, BackgroundVideoID, kNoObjectID,                      \
      (1, "VexoMediaMenu backgroundVideoID differ: %d %d\n"))                               \
    X(Plain, Int32, backgroundAudioID, BackgroundAudioID, kNoObjectID,                      \
      (2, "VexoMediaMenu backgroundVideoID differ: %d %d\n"))                               \
    X(Plain, Int32, startingMenuItemID, StartingMenuItemID, kNoObjectID,                    \
      (3, "VexoMediaMenu startingMenuItemID differ: %d %d\n"))                              \
    X(Plain, Int32, endActionID, EndActionID, kNoObjectID, ())                              \
    X(Plain, Int32, entryActionID, EntryActionID, kNoObjectID, ())                          \
    X(Plain, Text, menuName, MenuName, u"", (4, "VexoMediaMenu menuName differ: %s, %s\n")) \
    X(Plain, Text, menuType, MenuType, u"", (5, "VexoMediaMenu menuType differ: %s, %s\n"))

class VexoMediaMenu : public MenuNode {
    VEXO_MENU_NODE_BODY(VexoMediaMenu, VEXO_VEXO_MEDIA_MENU_FIELDS)
};

// The four direction fields hold button ids, whatever their names say.
#define VEXO_BUTTON_MENU_FIELDS(X)                                                                  \
    X(Plain, Int32, OverlayID, OverlayID, kNoObjectID, (3, "OverlayID differ : %d, %d\n"))          \
    X(Plain, Int32, SelectAction, SelectAction, kNoObjectID, (5, "SelectAction differ : %d, %d\n")) \
    X(Plain, Text, Text, Text, u"", (6, "Text differ : %s, %s\n"))                                  \
    X(Plain, Int32, UpAction, UpAction, kNoObjectID, (7, "UpAction differ : %d, %d\n"))             \
    X(Plain, Int32, downAction, DownAction, kNoObjectID, (1, "downAction differ : %d, %d\n"))       \
    X(Plain, Int32, LeftAction, LeftAction, kNoObjectID, (2, "LeftAction differ : %d, %d \n"))      \
    X(Plain, Int32, RightAction, RightAction, kNoObjectID, (4, "RightAction differ : %d, %d\n"))

class ButtonMenu : public MenuNode {
    VEXO_MENU_NODE_BODY(ButtonMenu, VEXO_BUTTON_MENU_FIELDS)
};

#define VEXO_MENU_RECTANGLE_FIELDS(X)                                               \
    X(Plain, Int32, top, Top, -1, (3, "MenuRectangle top differ : %d, %d\n"))       \
    X(Plain, Int32, left, Left, -1, (1, "MenuRectangle left differ : %d, %d\n"))    \
    X(Plain, Int32, width, Width, -1, (2, "MenuRectangle width differ : %d, %d\n")) \
    X(Plain, Int32, height, Height, -1, (4, "MenuRectangle height differ : %d, %d\n"))

class MenuRectangle : public MenuNode {
    VEXO_MENU_NODE_BODY(MenuRectangle, VEXO_MENU_RECTANGLE_FIELDS)
};

// ---- actions --------------------------------------------------------------------------------------

class Action : public MenuNode {
    // A wrapper without fields: what the action does is held in its children. The concrete action
    // classes below do not derive from this one, so a dynamic_cast of a PlayAction to Action gives
    // null.
    VEXO_MENU_NODE_BODY(Action, VEXO_MENU_NO_FIELDS)
};

#define VEXO_PLAY_ACTION_FIELDS(X)                                                                        \
    X(Plain, Int32, mediaObjectID, MediaObjectID, kNoObjectID, (1, "%T mediaObjectID differ: %d, %d \n")) \
    X(Plain, Int32, titleID, TitleID, kNoObjectID, (2, "%T titleID differ: %d, %d \n"))

// Also the base of PlayFromCurrentOffsetAction, so a dynamic_cast to PlayAction succeeds for both.
// Code that treats them differently has to test for the derived class first.
class PlayAction : public MenuNode {
    VEXO_MENU_NODE_BODY(PlayAction, VEXO_PLAY_ACTION_FIELDS)
};

// A PlayAction that resumes at the current position; the navigation tells the two apart.
class PlayFromCurrentOffsetAction : public PlayAction {
    // Declares no fields because both ids are inherited. Repeating the PlayAction table here would
    // add a second pair of members that hides the base's pair, and code holding a PlayAction
    // pointer would then read the wrong ones.
    VEXO_MENU_NODE_BODY(PlayFromCurrentOffsetAction, VEXO_MENU_NO_FIELDS)
};

#define VEXO_MENU_TRANSITION_ACTION_FIELDS(X) \
    X(Plain, Int32, menuID, MenuID, kNoObjectID, (1, "MenuTransitionAction menuID differ: %d, %d \n"))

// The target is kept as a number, not as a pointer, so it may name a node that is not in the tree.
// A lookup through findById gives null in that case.
class MenuTransitionAction : public MenuNode {
    VEXO_MENU_NODE_BODY(MenuTransitionAction, VEXO_MENU_TRANSITION_ACTION_FIELDS)
};

#define VEXO_BUTTON_TRANSITION_ACTION_FIELDS(X) \
    X(Plain, Int32, buttonMenuID, ButtonMenuID, kNoObjectID, (1, "buttonMenuID differ : %d, %d\n"))

class ButtonTransitionAction : public MenuNode {
    VEXO_MENU_NODE_BODY(ButtonTransitionAction, VEXO_BUTTON_TRANSITION_ACTION_FIELDS)
};

#define VEXO_SELECT_ACTION_FIELDS(X)                                                   \
    X(Plain, Int32, TitleID, TitleID, kNoObjectID, (2, "%T TitleID differ : %d %d\n")) \
    X(Plain, Text, TrackID, TrackID, u"", (1, "%T TrackID differ : %s %s"))

class SubtitleSelectAction : public MenuNode {
    VEXO_MENU_NODE_BODY(SubtitleSelectAction, VEXO_SELECT_ACTION_FIELDS)
};

// Has the same fields as SubtitleSelectAction but no inheritance link to it, so a cast to one
// class never matches a node of the other.
class AudioSelectAction : public MenuNode {
    VEXO_MENU_NODE_BODY(AudioSelectAction, VEXO_SELECT_ACTION_FIELDS)
};

// ---- media ----------------------------------------------------------------------------------------

class Media : public MenuNode {
    // Has no fields of its own; the content is in its MenuTracks and Title children.
    // VexoMediaManager::getMedia returns the root's node of this class.
    VEXO_MENU_NODE_BODY(Media, VEXO_MENU_NO_FIELDS)
};

class MenuTracks : public MenuNode {
    VEXO_MENU_NODE_BODY(MenuTracks, VEXO_MENU_NO_FIELDS)
};

#define VEXO_MEDIA_SOURCE_FIELDS(X)                                                                 \
    X(Plain, Text, location, Location, u"", (1, "MediaSource location differ : %s, %s\n"))          \
    X(Plain, Text, mediaType, MediaType, u"", (2, "MediaSource mediaType differ : %s, %s\n"))       \
    X(Plain, Int64, fileOffset, FileOffset, 0, (4, "MediaSource fileSize differ : %I64d, %I64d\n")) \
    X(Plain, Int64, fileSize, FileSize, 0, (3, "MediaSource fileSize differ : %I64d, %I64d\n"))

class MediaSource : public MenuNode {
    VEXO_MENU_NODE_BODY(MediaSource, VEXO_MEDIA_SOURCE_FIELDS)
};

// A track uses the frame pair or the time pair by the last two characters of its trackID.
#define VEXO_MEDIA_TRACK_FIELDS(X)                                                                     \
    X(Plain, Int32, mediaSourceID, MediaSourceID, kNoObjectID, (1, "mediaSourceID differ : %d, %d\n")) \
    X(Plain, Text, trackID, TrackID, u"", (7, "getTrackID differ : %s, %s\n"))                         \
    X(Plain, Int32, startFrame, StartFrame, 0, (2, "startFrame differ : %d, %d\n"))                    \
    X(Plain, Int32, endFrame, EndFrame, -1, (3, "endFrame differ : %d, %d\n"))                         \
    X(Plain, Double, startTime, StartTime, 0.0, ())                                                    \
    X(Plain, Double, endTime, EndTime, 0.0, ())                                                        \
    X(Plain, Text, languageCode, LanguageCode, u"", (5, "languageCode differ : %s, %s\n"))             \
    X(Plain, Int32, translationLookupID, TranslationLookupID, kNoObjectID,                             \
      (4, "translationLookupID differ : %d, %d\n"))                                                    \
    X(Plain, Text, Type, Type, u"", (6, "Type differ : %s, %s\n"))

class MediaTrack : public MenuNode {
    VEXO_MENU_NODE_BODY(MediaTrack, VEXO_MEDIA_TRACK_FIELDS)
};

#define VEXO_TITLE_FIELDS(X)                                                                                    \
    X(Plain, Int32, translationLookupID, TranslationLookupID, kNoObjectID,                                      \
      (1, "Title translationLookupID differ : %d, %d\n"))                                                       \
    X(Plain, Text, defaultAudioTrack, DefaultAudioTrack, u"", (2, "Title defaultAudioTrack differ : %s, %s\n")) \
    X(Plain, Text, defaultSubtitleTrack, DefaultSubtitleTrack, u"", (3, "Title defaultSubtitleTrack differ : %s, %s\n"))

class Title : public MenuNode {
    VEXO_MENU_NODE_BODY(Title, VEXO_TITLE_FIELDS)
};

#define VEXO_CHAPTER_FIELDS(X)                                             \
    X(Plain, Int32, translationLookupID, TranslationLookupID, kNoObjectID, \
      (1, "Chapter translationLookupID differ : %d %d \n"))

// Holds a single id of its own; the rest of a chapter is its MediaTrack children.
class Chapter : public MenuNode {
    VEXO_MENU_NODE_BODY(Chapter, VEXO_CHAPTER_FIELDS)
};

// ---- translations ---------------------------------------------------------------------------------

class TranslationTable : public MenuNode {
    // A container only: the entries are TranslationLookup children.
    VEXO_MENU_NODE_BODY(TranslationTable, VEXO_MENU_NO_FIELDS)
};

class TranslationLookup : public MenuNode {
    VEXO_MENU_NODE_BODY(TranslationLookup, VEXO_MENU_NO_FIELDS)
};

#define VEXO_TRANSLATION_FIELDS(X)                                                 \
    X(Plain, Text, languageCode, LanguageCode, u"", (1, "Text differ : %s, %s\n")) \
    X(Plain, Text, text, Text, u"", (2, "Text differ : %s, %s\n"))

class Translation : public MenuNode {
    VEXO_MENU_NODE_BODY(Translation, VEXO_TRANSLATION_FIELDS)
};

// ---- metadata holder (its kinds are in MetaDataNodes.h) -------------------------------------------

#define VEXO_META_DATA_FIELDS(X) X(Plain, Text, version, Version, u"1.0", (1, "MetaData version differ : %s, %s\n"))

// Its version starts at 1.0 like the root's, but the two are separate fields and setting one
// leaves the other unchanged.
class MetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(MetaData, VEXO_META_DATA_FIELDS)
};

}  // namespace vexo
