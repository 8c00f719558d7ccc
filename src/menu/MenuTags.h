// The tag names of the menu model. Code that needs a node's type compares its tag with these,
// exactly and case-sensitively.
#pragma once

#include <string_view>

namespace vexo::tags {

// The constant's name matters as much as its text: VEXO_MENU_DEFINE_NODE pastes the class name
// after tags:: to find the tag its constructor passes on, so constant and class must be spelled
// alike. The order counts too, as allNodeClasses() lists the classes in the order of these
// constants.
inline constexpr std::u16string_view VexoMediaManager = u"VexoMediaManager";
inline constexpr std::u16string_view LanguageMenus = u"LanguageMenus";
inline constexpr std::u16string_view Media = u"Media";
inline constexpr std::u16string_view VexoMediaMenu = u"VexoMediaMenu";
inline constexpr std::u16string_view MediaTrack = u"MediaTrack";
inline constexpr std::u16string_view ButtonMenu = u"ButtonMenu";
inline constexpr std::u16string_view PlayAction = u"PlayAction";
inline constexpr std::u16string_view PlayFromCurrentOffsetAction = u"PlayFromCurrentOffsetAction";
inline constexpr std::u16string_view MenuTransitionAction = u"MenuTransitionAction";
// The class registry has no entry for this tag, nor for MediaSourceExternal, so findNodeClass()
// gives nullptr for both and a caller has to handle that.
inline constexpr std::u16string_view MenuExternalTransitionAction = u"MenuExternalTransitionAction";  // no class
inline constexpr std::u16string_view MediaSourceExternal = u"MediaSourceExternal";                    // no class
inline constexpr std::u16string_view ButtonTransitionAction = u"ButtonTransitionAction";
inline constexpr std::u16string_view MediaSource = u"MediaSource";
inline constexpr std::u16string_view MenuRectangle = u"MenuRectangle";
// A full tag, not a common ending to search for: the comparison takes the whole string, so
// "PlayAction" does not match it.
inline constexpr std::u16string_view Action = u"Action";
inline constexpr std::u16string_view SubtitleSelectAction = u"SubtitleSelectAction";
inline constexpr std::u16string_view AudioSelectAction = u"AudioSelectAction";
inline constexpr std::u16string_view Title = u"Title";
inline constexpr std::u16string_view Chapter = u"Chapter";
inline constexpr std::u16string_view TranslationTable = u"TranslationTable";
inline constexpr std::u16string_view TranslationLookup = u"TranslationLookup";
inline constexpr std::u16string_view Translation = u"Translation";
inline constexpr std::u16string_view MenuTracks = u"MenuTracks";
// The tag of the node that holds the metadata kinds below. "TitleMetaData" ends in the same
// letters but is a different tag, as it is from "Title".
inline constexpr std::u16string_view MetaData = u"MetaData";

// From here on come the children of a MetaData node. Nineteen of these twenty tags have a class;
// with the 22 classes of the group above that makes the 41 entries of the registry.
inline constexpr std::u16string_view CertLevelMetaData = u"CertLevelMetaData";
inline constexpr std::u16string_view CodecInfoMetaData = u"CodecInfoMetaData";
inline constexpr std::u16string_view CodecSettingsMetaData = u"CodecSettingsMetaData";
inline constexpr std::u16string_view CreatorMetaData = u"CreatorMetaData";
inline constexpr std::u16string_view CreatorToolMetaData = u"CreatorToolMetaData";
inline constexpr std::u16string_view EncoderNameMetaData = u"EncoderNameMetaData";
// Case counts in the lookup: "EncoderUriMetaData" would not find this class.
inline constexpr std::u16string_view EncoderURIMetaData = u"EncoderURIMetaData";
// findNodeClass() returns nullptr for this tag, so no node can be created through the registry for
// it.
inline constexpr std::u16string_view FileIDMetaData = u"FileIDMetaData";  // no class
inline constexpr std::u16string_view FrameRateMetaData = u"FrameRateMetaData";
inline constexpr std::u16string_view FrameTypeMetaData = u"FrameTypeMetaData";
inline constexpr std::u16string_view GenreMetaData = u"GenreMetaData";
inline constexpr std::u16string_view InputSourceMetaData = u"InputSourceMetaData";
inline constexpr std::u16string_view PixelAspectRatioMetaData = u"PixelAspectRatioMetaData";
inline constexpr std::u16string_view PublisherMetaData = u"PublisherMetaData";
inline constexpr std::u16string_view QuantizerMetaData = u"QuantizerMetaData";
inline constexpr std::u16string_view RightsMetaData = u"RightsMetaData";
inline constexpr std::u16string_view RuntimeMetaData = u"RuntimeMetaData";
inline constexpr std::u16string_view TitleMetaData = u"TitleMetaData";
inline constexpr std::u16string_view TypeMetaData = u"TypeMetaData";
inline constexpr std::u16string_view VideoResolutionMetaData = u"VideoResolutionMetaData";

}  // namespace vexo::tags
