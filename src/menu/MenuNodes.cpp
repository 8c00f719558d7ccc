#include "menu/MenuNodes.h"

#include "menu/NodeClassDefinition.h"

namespace vexo {

namespace {

// Each rule pairs a child tag with the text for a difference under it. The %d takes an index, so
// the Media text formatted with 2 ends in "index: 2". The arrays have static storage, so a class
// description can refer to them for the whole run.
constexpr ChildRule kManagerChildren[] = {
    {tags::LanguageMenus, "VexoMediaManager LanguageMenus differ at index: %d\n"},
    {tags::Media, "VexoMediaManager Media differ at index: %d\n"},
    {tags::VexoMediaMenu, "VexoMediaManager VexoMediaMenu differ at index: %d\n"},
    {tags::TranslationTable, "VexoMediaManager TranslationTable differ at index: %d\n"},
    {tags::MetaData, "VexoMediaManager MetaData differ at index: %d\n"},
};
// The root has a rule for the same menu tag, as a menu can sit directly under it or inside a
// language group. The parent's name in the text tells the two places apart.
constexpr ChildRule kLanguageMenusChildren[] = {
    {tags::VexoMediaMenu, "LanguageMenus VexoMediaMenu differ at index: %d\n"},
};
// Actions have a rule here beside the buttons and another inside each button in the next array, so
// the leading parent name is what locates a reported Action difference.
constexpr ChildRule kMenuChildren[] = {
    {tags::ButtonMenu, "VexoMediaMenu ButtonMenu differ at index: %d\n"},
    {tags::Action, "VexoMediaMenu Action differ at index: %d\n"},
};
constexpr ChildRule kButtonChildren[] = {
    {tags::MenuRectangle, "ButtonMenu MenuRectangle differ at index: %d\n"},
    {tags::Action, "ButtonMenu Action differ at index: %d\n"},
};
// PlayFromCurrentOffsetAction has a row of its own although its class derives from PlayAction: a
// rule names a tag, and a tag says nothing about inheritance.
constexpr ChildRule kActionChildren[] = {
    {tags::PlayAction, "Action PlayAction differ at index: %d\n"},
    {tags::PlayFromCurrentOffsetAction, "Action PlayFromCurrentOffsetAction differ at index: %d\n"},
    {tags::MenuTransitionAction, "Action MenuTransitionAction differ at index: %d\n"},
    {tags::SubtitleSelectAction, "Action SubtitleSelectAction differ at index: %d\n"},
    {tags::AudioSelectAction, "Action AudioSelectAction differ at index: %d\n"},
    {tags::ButtonTransitionAction, "Action ButtonTransitionAction differ at index: %d\n"},
};
constexpr ChildRule kMediaChildren[] = {
    {tags::MenuTracks, "Media MenuTracks differ at index: %d\n"},
    {tags::Title, "Media Title differ at index:  %d\n"},
};
constexpr ChildRule kMenuTracksChildren[] = {
    {tags::MediaSource, "MenuTracks MediaSource differ at index: %d, \n"},
    {tags::MediaTrack, "MenuTracks MediaTrack differ at index: %d, \n"},
};
// Title lists itself, so titles can nest and code that walks them has to recurse. With a title
// inside a title, the inner one's chapters are two levels below the outer one.
constexpr ChildRule kTitleChildren[] = {
    {tags::MediaSource, "Title MediaSource differ at index: %d,\n"},
    {tags::MediaTrack, "Title MediaTrack differ at index: %d,\n"},
    {tags::Chapter, "Title Chapter differ at index: %d,\n"},
    {tags::Title, "Title Title differ at index: %d,\n"},
};
// A chapter has a rule for tracks but none for sources, unlike the title that holds it.
constexpr ChildRule kChapterChildren[] = {
    {tags::MediaTrack, "Chapter MediaTrack differ at index : %d\n"},
};
// Translations sit two levels below the table: lookups here, then the language entries in the next
// array.
constexpr ChildRule kTranslationTableChildren[] = {
    {tags::TranslationLookup, "TranslationTable TranslationLookup differ at index:: %d \n"},
};
constexpr ChildRule kTranslationLookupChildren[] = {
    {tags::Translation, "TranslationLookup Translationdiffer at index: %d \n"},
};
// The rows are in alphabetical order of their tags. TitleMetaData is a metadata kind and unrelated
// to the Title node that holds chapters and tracks, so the two tags must not be swapped.
constexpr ChildRule kMetaDataChildren[] = {
    {tags::CertLevelMetaData, "MetaData CertLevelMetaData differ at index:: %d \n"},
    {tags::CodecInfoMetaData, "MetaData CodecInfoMetaData differ at index:: %d \n"},
    {tags::CodecSettingsMetaData, "MetaData CodecSettingsMetaData differ at index:: %d \n"},
    {tags::CreatorMetaData, "MetaData CreatorMetaData differ at index:: %d \n"},
    {tags::CreatorToolMetaData, "MetaData CreatorToolMetaData differ at index:: %d \n"},
    {tags::EncoderNameMetaData, "MetaData EncoderNameMetaData differ at index:: %d \n"},
    {tags::EncoderURIMetaData, "MetaData EncoderURIMetaData differ at index:: %d \n"},
    {tags::FrameRateMetaData, "MetaData FrameRateMetaData differ at index:: %d \n"},
    {tags::FrameTypeMetaData, "MetaData FrameTypeMetaData differ at index:: %d \n"},
    {tags::GenreMetaData, "MetaData GenreMetaData differ at index:: %d \n"},
    {tags::InputSourceMetaData, "MetaData InputSourceMetaData differ at index:: %d \n"},
    {tags::PixelAspectRatioMetaData, "MetaData PixelAspectRatioMetaData differ at index:: %d \n"},
    {tags::PublisherMetaData, "MetaData PublisherMetaData differ at index:: %d \n"},
    {tags::QuantizerMetaData, "MetaData QuantizerMetaData differ at index:: %d \n"},
    {tags::RightsMetaData, "MetaData RightsMetaData differ at index:: %d \n"},
    {tags::RuntimeMetaData, "MetaData RuntimeMetaData differ at index:: %d \n"},
    {tags::TitleMetaData, "MetaData TitleMetaData differ at index:: %d \n"},
    {tags::TypeMetaData, "MetaData TypeMetaData differ at index:: %d \n"},
    {tags::VideoResolutionMetaData, "MetaData VideoResolutionMetaData differ at index:: %d \n"},
};

}  // namespace

VEXO_MENU_DEFINE_NODE(VexoMediaManager, MenuNode, VEXO_VEXO_MEDIA_MANAGER_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      compareChildren(kManagerChildren, "VexoMediaManager unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(LanguageMenus, MenuNode, VEXO_LANGUAGE_MENUS_FIELDS, kObjectIdDiffers,
                      "LanguageMenus children count differ : %d %d\n",
                      compareChildren(kLanguageMenusChildren, "LanguageMenus unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(VexoMediaMenu, MenuNode, VEXO_VEXO_MEDIA_MENU_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      compareChildren(kMenuChildren, "VexoMediaMenu unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(ButtonMenu, MenuNode, VEXO_BUTTON_MENU_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      compareChildren(kButtonChildren, "ButtonMenu unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(MenuRectangle, MenuNode, VEXO_MENU_RECTANGLE_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      childrenNotCompared())
VEXO_MENU_DEFINE_NODE(Action, MenuNode, VEXO_MENU_NO_FIELDS, kObjectIdDiffers, "%T children count differ\n",
                      compareChildren(kActionChildren, "Action unhandled tagNames: %s %s"))
VEXO_MENU_DEFINE_NODE(PlayAction, MenuNode, VEXO_PLAY_ACTION_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      childrenNotCompared())
VEXO_MENU_DEFINE_NODE(PlayFromCurrentOffsetAction, PlayAction, VEXO_PLAY_ACTION_FIELDS, kObjectIdDiffers,
                      kChildCountDiffers, childrenNotCompared())
VEXO_MENU_DEFINE_NODE(MenuTransitionAction, MenuNode, VEXO_MENU_TRANSITION_ACTION_FIELDS,
                      "MenuTransitionAction objectID differ: %d, %d \n", kChildCountDiffers, childrenNotCompared())
VEXO_MENU_DEFINE_NODE(ButtonTransitionAction, MenuNode, VEXO_BUTTON_TRANSITION_ACTION_FIELDS, kObjectIdDiffers,
                      kChildCountDiffers, childrenNotCompared())
VEXO_MENU_DEFINE_NODE(SubtitleSelectAction, MenuNode, VEXO_SELECT_ACTION_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      childrenNotCompared())
VEXO_MENU_DEFINE_NODE(AudioSelectAction, MenuNode, VEXO_SELECT_ACTION_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      childrenNotCompared())
VEXO_MENU_DEFINE_NODE(Media, MenuNode, VEXO_MENU_NO_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      compareChildren(kMediaChildren, "Media unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(MenuTracks, MenuNode, VEXO_MENU_NO_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      compareChildren(kMenuTracksChildren, "MenuTracks unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(MediaSource, MenuNode, VEXO_MEDIA_SOURCE_FIELDS, "MediaSource objectID differ : %d, %d\n",
                      kChildCountDiffers, childrenNotCompared())
VEXO_MENU_DEFINE_NODE(MediaTrack, MenuNode, VEXO_MEDIA_TRACK_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      childrenNotCompared())
VEXO_MENU_DEFINE_NODE(Title, MenuNode, VEXO_TITLE_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      compareChildren(kTitleChildren, "Title unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(Chapter, MenuNode, VEXO_CHAPTER_FIELDS, kObjectIdDiffers,
                      "Chapter children count differ : %d %d\n",
                      compareChildren(kChapterChildren, "Chapter unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(TranslationTable, MenuNode, VEXO_MENU_NO_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      compareChildren(kTranslationTableChildren, "TranslationTable unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(TranslationLookup, MenuNode, VEXO_MENU_NO_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      compareChildren(kTranslationLookupChildren, "TranslationLookup unhandled tagNames: %s %s\n"))
VEXO_MENU_DEFINE_NODE(Translation, MenuNode, VEXO_TRANSLATION_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      childrenNotCompared())
VEXO_MENU_DEFINE_NODE(MetaData, MenuNode, VEXO_META_DATA_FIELDS, kObjectIdDiffers, kChildCountDiffers,
                      compareChildren(kMetaDataChildren, "MetaData unhandled tagNames: %s %s\n"))

Media* VexoMediaManager::getMedia() const {
    // Only direct children are examined, so a Media node deeper in the tree is not found. The
    // result still belongs to the tree and must not be deleted by the caller.
    for (std::size_t i = 0; i < getChildCount(); ++i) {
        MenuNode* child = getChild(i);
        // The first matching tag ends the search even when the cast fails. If child 0 is a plain
        // node tagged as Media and child 1 is a real Media node, the result is null, not child 1.
        if (child->getTagName() == tags::Media) return dynamic_cast<Media*>(child);
    }
    return nullptr;
}

// Returns borrowed pointers in a new vector, which is empty when nothing matches. The vector is a
// snapshot: children added later do not appear in it.
std::vector<LanguageMenus*> VexoMediaManager::getLanguageMenus() const {
    std::vector<LanguageMenus*> out;
    for (std::size_t i = 0; i < getChildCount(); ++i) {
        MenuNode* child = getChild(i);
        if (child->getTagName() != tags::LanguageMenus) continue;
        // A child with the right tag but another class is skipped and the search goes on, unlike
        // getMedia, which stops there. Callers therefore never meet a null entry.
        if (auto* menus = dynamic_cast<LanguageMenus*>(child)) out.push_back(menus);
    }
    return out;
}

}  // namespace vexo
