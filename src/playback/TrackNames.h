// The display name of an audio or subtitle stream of a file without a menu, as a player shows it in its
// track list: made from the language and track type codes of the stream's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "container/StreamKind.h"

namespace vexo {

// trackNumber counts from 1 among the streams of the kind; a stream without a name has no codes. Empty
// for a kind other than audio and subtitle.
std::u16string streamDisplayName(StreamKind kind, std::optional<std::string_view> nameText, std::int32_t trackNumber);

}  // namespace vexo
