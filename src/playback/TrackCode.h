// Track codes: the narrow four-character form of a MediaTrack's trackID ("01wb"), or "none".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

inline constexpr std::string_view kNoTrackCode = "none";
// Two digits of stream number and two of kind, as in a media chunk id.
inline constexpr std::size_t kTrackCodeLength = 4;

inline constexpr std::string_view kVideoSuffix = "dc";
inline constexpr std::string_view kAudioSuffix = "wb";
inline constexpr std::string_view kSubtitleSuffix = "sb";

// The narrow form of a trackID; none when it is longer than a track code.
std::optional<std::string> trackCodeOf(std::u16string_view trackID);
// The narrow form of a trackID cut to a track code's length.
std::string cutTrackCode(std::u16string_view trackID);
std::string cutTrackCode(std::string_view code);
// The stream number of the first two characters; -1 when they are not two decimal digits.
std::int32_t streamNumberOf(std::string_view code);
bool hasKindSuffix(std::string_view code, std::string_view suffix);

}  // namespace vexo
