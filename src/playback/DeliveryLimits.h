// The room a delivery step has: the largest chunk it reads whole (a longer one is cut to it) and the
// room of a subtitle sample, packet and trailer. One value for both hosts, so that they deliver alike.
#pragma once

#include <cstddef>

namespace vexo {

inline constexpr std::size_t kChunkBufferSize = 358400;

}  // namespace vexo
