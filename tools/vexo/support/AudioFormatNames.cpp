/*
 * Finds a format tag's name by a linear search of a fixed table; the returned view points at a
 * string literal, so it stays valid for the whole run.
 */
#include "support/AudioFormatNames.h"

#include <utility>

namespace vexo::cli {

std::optional<std::string_view> audioFormatName(std::uint16_t formatTag) {
    static constexpr std::pair<std::uint16_t, std::string_view> kNames[] = {
        {0x0001, "PCM"},       {0x0002, "ADPCM"}, {0x0003, "IEEE float"},   {0x0006, "A-law"}, {0x0007, "mu-law"},
        {0x0011, "IMA ADPCM"}, {0x0050, "MPEG"},  {0x0055, "MPEG Layer 3"}, {0x00FF, "AAC"},   {0x1610, "AAC (ADTS)"},
        {0x2000, "AC-3"},      {0x2001, "DTS"},   {0xFFFE, "extensible"},
    };
    for (const auto& [tag, name] : kNames) {
        if (tag == formatTag) return name;
    }
    return std::nullopt;
}

}  // namespace vexo::cli
