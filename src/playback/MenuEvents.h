// The menu events the playback controller queues and dispatches. The numbers are those the application's
// event callback receives; only that callback sees them as numbers.
#pragma once

#include <cstdint>

namespace vexo {

enum class MenuEventId : std::int32_t {
    None = 0,
    LeftArrow = 1,
    RightArrow = 2,
    UpArrow = 3,
    DownArrow = 4,
    Return = 5,
    MenuFinished = 6,
    RootMenu = 7,
    MouseMove = 8,
    LeftClick = 9,
    SeekChapter = 10,
    SeekMenu = 11,
    RestartGraph = 12,
    TitleMenu = 13,
    Title = 14,
    TitleEnd = 17
};
constexpr std::int32_t toInt(MenuEventId e) { return static_cast<std::int32_t>(e); }

}  // namespace vexo
