/*
 * Builds a track's label from whichever of language and type the name's codes yield, and falls
 * back to the track number when both come out empty.
 */
#include "playback/TrackNames.h"

#include "container/CodeTables.h"

namespace vexo {

std::u16string streamDisplayName(StreamKind kind, std::optional<std::string_view> nameText, std::int32_t trackNumber) {
    if (kind != StreamKind::Audio && kind != StreamKind::Subtitle) return {};
    const bool audio = kind == StreamKind::Audio;
    std::u16string language;
    std::u16string type;
    // Without a name both strings stay empty, so control reaches the numbered form at the end.
    if (nameText) {
        const auto bytes = nameBytes(*nameText);
        language = languageName(bytes);
        type = audio ? audioTypeName(bytes) : subtitleTypeName(bytes);
    }
    const std::u16string track = audio ? u"Audio Track" : u"Subtitle Track";
    if (!language.empty() && !type.empty()) return language + u" " + track + u" - " + type;
    if (!language.empty()) return language + u" " + track;
    // Only a type: the audio form keeps the blank a language would have been followed by.
    if (!type.empty()) return (audio ? u" " : u"") + track + u" - " + type;
    std::u16string number;
    // Decimal text is plain ASCII, so each char can be widened by itself: audio track 2 becomes
    // "Audio Track 2".
    for (const char c : std::to_string(trackNumber)) number += static_cast<char16_t>(c);
    return track + u" " + number;
}

}  // namespace vexo
