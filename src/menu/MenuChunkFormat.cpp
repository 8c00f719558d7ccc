/*
 * Holds the tables that drive both directions of the menu chunk: a row ties a FourCC to a node
 * class and to the ordered list of fields stored in its chunk. Reading finds the row by FourCC and
 * writing finds it by the node's tag; both then walk the same field list, so one edit here changes
 * what is read and what is written together. The order of a field list is the byte order in the
 * chunk. Tags that are left out when writing are kept in a separate list.
 */
#include "menu/MenuChunkFormat.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "menu/MenuNodes.h"
#include "menu/MenuTags.h"

namespace vexo {

namespace {

using E = ChunkEncoding;

// The enumerator's value becomes the index into the class's NodeClass::fields, so a class's Field
// enumeration and its descriptor table must keep the same order.
template <typename FieldEnum>
constexpr ChunkField at(E encoding, FieldEnum field) {
    return {encoding, static_cast<std::size_t>(field)};
}
// Carries no field index: reading and writing handle this encoding before they look up a
// descriptor, so the default 0 is not used.
constexpr ChunkField kObjectID{E::ObjectID};

using M = VexoMediaManager::Field;
// Here the object id comes third, not first. The 8 bytes of menuOffset must stay in front of the
// version mark, because getMenuVersion looks for the mark at a fixed offset: 8 bytes of header
// plus 8 of menuOffset make 16.
constexpr ChunkField kMenu[] = {at(E::Int64AsZero, M::menuOffset), at(E::VersionMark, M::menuVersion), kObjectID,
                                at(E::Int32, M::startingMenuID), at(E::Text, M::defaultLanguage)};

using L = LanguageMenus::Field;
constexpr ChunkField kLanguageMenus[] = {kObjectID, at(E::Text, L::languageCode), at(E::Int32, L::startingMenuID),
                                         at(E::Int32, L::rootMenuID)};

using W = VexoMediaMenu::Field;
constexpr ChunkField kMenuScreen[] = {kObjectID,
                                      at(E::Int32, W::backgroundVideoID),
                                      at(E::Int32, W::backgroundAudioID),
                                      at(E::Int32, W::startingMenuItemID),
                                      at(E::Int32, W::entryActionID),
                                      at(E::Int32, W::endActionID),
                                      at(E::Text, W::menuType),
                                      at(E::Text, W::menuName)};

using B = ButtonMenu::Field;
constexpr ChunkField kButton[] = {kObjectID,
                                  at(E::Int32, B::OverlayID),
                                  at(E::Int32, B::UpAction),
                                  at(E::Int32, B::downAction),
                                  at(E::Int32, B::LeftAction),
                                  at(E::Int32, B::RightAction),
                                  at(E::Int32, B::SelectAction),
                                  at(E::Text, B::Text)};

using R = MenuRectangle::Field;
constexpr ChunkField kRectangle[] = {kObjectID, at(E::Int32, R::left), at(E::Int32, R::top), at(E::Int32, R::width),
                                     at(E::Int32, R::height)};

using P = PlayAction::Field;
constexpr ChunkField kPlay[] = {kObjectID, at(E::Int32, P::titleID), at(E::Int32, P::mediaObjectID)};

constexpr ChunkField kMenuTransition[] = {kObjectID, at(E::Int32, MenuTransitionAction::Field::menuID)};
constexpr ChunkField kButtonTransition[] = {kObjectID, at(E::Int32, ButtonTransitionAction::Field::buttonMenuID)};
constexpr ChunkField kIdOnly[] = {kObjectID};

using S = MediaSource::Field;
// The size takes 4 bytes and the offset 8, so a file size of 4 GiB or more keeps only its low 32
// bits, while the offset is stored whole.
constexpr ChunkField kMediaSource[] = {kObjectID, at(E::U32, S::fileSize), at(E::Int64, S::fileOffset)};

using T = MediaTrack::Field;
// trackID must stand before the section values: the reader looks at the trackID already set on the
// node to tell whether the next 8 bytes are frames or milliseconds.
constexpr ChunkField kMediaTrack[] = {
    kObjectID,           at(E::Int32, T::mediaSourceID), at(E::TrackCode, T::trackID),
    {E::SectionValues},  at(E::Text, T::languageCode),   at(E::Int32, T::translationLookupID),
    at(E::Text, T::Type)};

// Both select actions share one field table.
using A = SubtitleSelectAction::Field;
// The indexes come from SubtitleSelectAction but are also used on AudioSelectAction's descriptors,
// so both classes must keep these fields at the same positions.
constexpr ChunkField kSelect[] = {kObjectID, at(E::Int32, A::TitleID), at(E::TrackCode, A::TrackID)};

using I = Title::Field;
constexpr ChunkField kTitle[] = {kObjectID, at(E::Int32, I::translationLookupID), at(E::Text, I::defaultAudioTrack),
                                 at(E::Text, I::defaultSubtitleTrack)};

constexpr ChunkField kChapter[] = {kObjectID, at(E::Int32, Chapter::Field::translationLookupID)};

using N = Translation::Field;
constexpr ChunkField kTranslation[] = {kObjectID, at(E::Text, N::languageCode), at(E::Text, N::text)};

// Both lookups return the first row that matches, so a FourCC or a tag must not appear in two
// rows. Rows may share a field list, as PLAY and PLY0 do, as long as the indexes mean the same
// fields in both classes.
constexpr ChunkType kChunkTypes[] = {
    {FourCC("MENU"), VexoMediaManager::classInfo, kMenu},
    {FourCC("LGMN"), LanguageMenus::classInfo, kLanguageMenus},
    {FourCC("WMEN"), VexoMediaMenu::classInfo, kMenuScreen},
    {FourCC("BMEN"), ButtonMenu::classInfo, kButton},
    {FourCC("MREC"), MenuRectangle::classInfo, kRectangle},
    {FourCC("PLAY"), PlayAction::classInfo, kPlay},
    {FourCC("PLY0"), PlayFromCurrentOffsetAction::classInfo, kPlay},
    {FourCC("MNTX"), MenuTransitionAction::classInfo, kMenuTransition},
    {FourCC("BNTX"), ButtonTransitionAction::classInfo, kButtonTransition},
    {FourCC("MDIA"), Media::classInfo, kIdOnly},
    {FourCC("MEDS"), MediaSource::classInfo, kMediaSource},
    {FourCC("MEDT"), MediaTrack::classInfo, kMediaTrack},
    {FourCC("ACTN"), Action::classInfo, kIdOnly},
    {FourCC("STAC"), SubtitleSelectAction::classInfo, kSelect},
    {FourCC("ASAC"), AudioSelectAction::classInfo, kSelect},
    {FourCC("MNTK"), MenuTracks::classInfo, kIdOnly},
    {FourCC("TITL"), Title::classInfo, kTitle},
    {FourCC("CHAP"), Chapter::classInfo, kChapter},
    {FourCC("TRTB"), TranslationTable::classInfo, kIdOnly},
    {FourCC("TRLK"), TranslationLookup::classInfo, kIdOnly},
    {FourCC("TRAN"), Translation::classInfo, kTranslation},
};

// The metadata holder and the kinds that carry only descriptive text leave no trace in the chunk.
constexpr std::u16string_view kSkippedTags[] = {
    tags::MetaData,          tags::TitleMetaData,       tags::RightsMetaData,     tags::GenreMetaData,
    tags::TypeMetaData,      tags::EncoderNameMetaData, tags::EncoderURIMetaData, tags::PublisherMetaData,
    tags::CertLevelMetaData, tags::CreatorToolMetaData,
};

}  // namespace

std::span<const ChunkType> menuChunkTypes() { return kChunkTypes; }

const ChunkType* findChunkType(FourCC fourcc) {
    // Every chunk of a menu is looked up here: the FourCCs are compared as 32-bit values.
    static constexpr auto kKeys = [] {
        // Filled at compile time from kChunkTypes in the same order, so that the index of a
        // matching key is also the index of its row.
        std::array<std::uint32_t, std::size(kChunkTypes)> keys{};
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = kChunkTypes[i].fourcc.toU32LE();
        return keys;
    }();
    const std::uint32_t key = fourcc.toU32LE();
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (kKeys[i] == key) return &kChunkTypes[i];
    return nullptr;
}

// The tag is reached through each row's classInfo function, so this compares strings row by row.
// Null means that the tag has no chunk of its own; the writer then asks isSkippedByWriter whether
// to pass over the node or to fail.
const ChunkType* findChunkTypeForTag(std::u16string_view tag) {
    for (const ChunkType& type : kChunkTypes)
        if (type.nodeClass().tag == tag) return &type;
    return nullptr;
}

// The writer asks this only after findChunkTypeForTag has found no row, so a tag listed in both
// places would be written, not skipped.
bool isSkippedByWriter(std::u16string_view tag) {
    for (std::u16string_view skipped : kSkippedTags)
        if (skipped == tag) return true;
    return false;
}

}  // namespace vexo
