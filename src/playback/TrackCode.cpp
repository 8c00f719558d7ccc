/*
 * Narrows track IDs to short track codes and reads the stream number and kind suffix out of such
 * codes, keeping no state.
 */
#include "playback/TrackCode.h"

#include "menu/MenuChunkUtility.h"

namespace vexo {

std::optional<std::string> trackCodeOf(std::u16string_view trackID) {
    std::string code = MenuChunkUtility::toNarrow(trackID);
    // Only the upper length is checked, so shorter and empty codes pass.
    if (code.size() > kTrackCodeLength) return std::nullopt;
    return code;
}

std::string cutTrackCode(std::string_view code) { return std::string(code.substr(0, kTrackCodeLength)); }

std::string cutTrackCode(std::u16string_view trackID) {
    return cutTrackCode(std::string_view(MenuChunkUtility::toNarrow(trackID)));
}

// "01wb" gives 1 and "12sb" gives 12; anything after the second character is ignored.
std::int32_t streamNumberOf(std::string_view code) {
    if (code.size() < 2) return -1;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(code[0]) || !digit(code[1])) return -1;
    return (code[0] - '0') * 10 + (code[1] - '0');
}

bool hasKindSuffix(std::string_view code, std::string_view suffix) {
    return code.size() >= suffix.size() && code.substr(code.size() - suffix.size()) == suffix;
}

}  // namespace vexo
