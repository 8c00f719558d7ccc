// The display names of streams in a file without a menu: the four forms by what the name's codes give.
#include "playback/TrackNames.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

struct NameCase {
    StreamKind kind;
    std::optional<std::string_view> name;
    std::int32_t track;
    std::u16string_view expected;
};

TEST(TrackNames, LanguageAndTypeMakeTheFourForms) {
    const NameCase cases[] = {
        {StreamKind::Audio, "Main - en;02", 1, u"English Audio Track - Primary Feature"},
        {StreamKind::Subtitle, "Main - fr;03", 1, u"French Subtitle Track - Letterbox"},
        {StreamKind::Audio, "Main", 2, u"Audio Track 2"},
        {StreamKind::Subtitle, std::nullopt, 1, u"Subtitle Track 1"},
        {StreamKind::Audio, std::nullopt, 12, u"Audio Track 12"},
        // Only a type: the audio form keeps its leading blank, the subtitle form has none.
        {StreamKind::Audio, "Notes;03", 1, u" Audio Track - Director Commentary"},
        {StreamKind::Subtitle, "Notes;03", 1, u"Subtitle Track - Letterbox"},
        {StreamKind::Audio, "Dub - de", 3, u"German Audio Track"},
        {StreamKind::Subtitle, "Dub - de", 3, u"German Subtitle Track"},
        // Codes that name nothing count as none.
        {StreamKind::Audio, "x - EN;99", 4, u"Audio Track 4"},
        {StreamKind::Video, "Main - en;02", 1, u""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name ? std::string(*c.name) : std::string("(none)"));
        EXPECT_EQ(c.expected, streamDisplayName(c.kind, c.name, c.track));
    }
}

}  // namespace
}  // namespace vexo
