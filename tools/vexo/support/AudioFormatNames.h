// The names of the common audio format tags (WAVEFORMATEX wFormatTag), for people reading `vexo info`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexo::cli {

// None for a tag the table does not know.
std::optional<std::string_view> audioFormatName(std::uint16_t formatTag);

}  // namespace vexo::cli
