// The registry of every node class, menu and metadata alike, in the order of the tag tables.
#include <array>

#include "menu/MenuFields.h"
#include "menu/MenuNodes.h"
#include "menu/MetaDataNodes.h"

namespace vexo {

// The span refers to a static array, so it stays valid after the call, and each class is
// represented by the one description its classInfo() returns.
std::span<const NodeClass* const> allNodeClasses() {
    // The 41 is 22 menu classes plus 19 metadata classes. It has to match the list: missing
    // entries would become null pointers, and the search below reads the tag of every entry it
    // passes.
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

// Returns the first class whose tag equals the given one in full, or nullptr, as for
// "FileIDMetaData" or an empty tag. Callers must test the result before using it.
const NodeClass* findNodeClass(std::u16string_view tag) {
    for (const NodeClass* nodeClass : allNodeClasses())
        if (nodeClass->tag == tag) return nodeClass;
    return nullptr;
}

}  // namespace vexo
