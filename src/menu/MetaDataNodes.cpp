/*
 * Generates the member definitions of the nineteen metadata node classes from their field tables
 * and gives access to the class descriptions of all node kinds. Each macro line yields
 * constructors, classInfo(), nodeClass() and compare() for one class. allNodeClasses() collects
 * the addresses of those descriptions, menu kinds first, and findNodeClass() searches them by tag.
 */
#include "menu/MetaDataNodes.h"

#include <array>

#include "menu/MenuNodes.h"
#include "menu/NodeClassDefinition.h"

namespace vexo {

// Fixes what the metadata classes share: MenuNode as direct base, the two common messages, and
// childrenNotCompared() as the child rule. A class that needs another base or has children to
// compare must use VEXO_MENU_DEFINE_NODE itself.
#define VEXO_DEFINE_META_DATA_NODE(Class, FIELDS) \
    VEXO_MENU_DEFINE_NODE(Class, MenuNode, FIELDS, kObjectIdDiffers, kChildCountDiffers, childrenNotCompared())

// The table named here must be the one the class passes to VEXO_MENU_NODE_BODY, since the
// generated descriptors call the get and set methods of its fields.
VEXO_DEFINE_META_DATA_NODE(CertLevelMetaData, VEXO_TEXT_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(CodecInfoMetaData, VEXO_CODEC_INFO_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(CodecSettingsMetaData, VEXO_CODEC_SETTINGS_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(CreatorMetaData, VEXO_CREATOR_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(CreatorToolMetaData, VEXO_TEXT_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(EncoderNameMetaData, VEXO_TEXT_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(EncoderURIMetaData, VEXO_TEXT_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(FrameRateMetaData, VEXO_FRAME_RATE_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(FrameTypeMetaData, VEXO_FRAME_TYPE_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(GenreMetaData, VEXO_TEXT_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(InputSourceMetaData, VEXO_INPUT_SOURCE_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(PixelAspectRatioMetaData, VEXO_PICTURE_SIZE_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(PublisherMetaData, VEXO_TEXT_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(QuantizerMetaData, VEXO_QUANTIZER_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(RightsMetaData, VEXO_RIGHTS_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(RuntimeMetaData, VEXO_RUNTIME_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(TitleMetaData, VEXO_TEXT_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(TypeMetaData, VEXO_TEXT_META_DATA_FIELDS)
VEXO_DEFINE_META_DATA_NODE(VideoResolutionMetaData, VEXO_PICTURE_SIZE_META_DATA_FIELDS)

std::span<const NodeClass* const> allNodeClasses() {
    // The size must be raised with each added entry: a longer list does not compile, while a
    // shorter one leaves null pointers at the end, which findNodeClass() would dereference.
    static const std::array<const NodeClass*, 41> all = {
        &VexoMediaManager::classInfo(),
        &LanguageMenus::classInfo(),
        &Media::classInfo(),
        &VexoMediaMenu::classInfo(),
        &MediaTrack::classInfo(),
        &ButtonMenu::classInfo(),
        &PlayAction::classInfo(),
        &PlayFromCurrentOffsetAction::classInfo(),
        &MenuTransitionAction::classInfo(),
        &ButtonTransitionAction::classInfo(),
        &MediaSource::classInfo(),
        &MenuRectangle::classInfo(),
        &Action::classInfo(),
        &SubtitleSelectAction::classInfo(),
        &AudioSelectAction::classInfo(),
        &Title::classInfo(),
        &Chapter::classInfo(),
        &TranslationTable::classInfo(),
        &TranslationLookup::classInfo(),
        &Translation::classInfo(),
        &MenuTracks::classInfo(),
        &MetaData::classInfo(),
        &CertLevelMetaData::classInfo(),
        &CodecInfoMetaData::classInfo(),
        &CodecSettingsMetaData::classInfo(),
        &CreatorMetaData::classInfo(),
        &CreatorToolMetaData::classInfo(),
        &EncoderNameMetaData::classInfo(),
        &EncoderURIMetaData::classInfo(),
        &FrameRateMetaData::classInfo(),
        &FrameTypeMetaData::classInfo(),
        &GenreMetaData::classInfo(),
        &InputSourceMetaData::classInfo(),
        &PixelAspectRatioMetaData::classInfo(),
        &PublisherMetaData::classInfo(),
        &QuantizerMetaData::classInfo(),
        &RightsMetaData::classInfo(),
        &RuntimeMetaData::classInfo(),
        &TitleMetaData::classInfo(),
        &TypeMetaData::classInfo(),
        &VideoResolutionMetaData::classInfo(),
    };
    return all;
}

// Linear search with an exact comparison; an unknown tag gives nullptr. The result points to a
// static description, so it is not to be freed.
const NodeClass* findNodeClass(std::u16string_view tag) {
    for (const NodeClass* nodeClass : allNodeClasses())
        if (nodeClass->tag == tag) return nodeClass;
    return nullptr;
}

}  // namespace vexo
