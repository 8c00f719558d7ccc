// Navigation events from downstream (a video sink's keys and pointer, an application's commands) as
// the playback controller's menu events. The pointer's coordinates arrive in the video's own pixels
// (the scaler on the way maps the window's), which is what the menus' buttons are placed in.
#pragma once

#include <gst/gst.h>
#include <gst/video/navigation.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "playback/MenuEvents.h"

namespace vexo::gst {

struct ControllerEvent {
    MenuEventId event = MenuEventId::None;
    std::int32_t a = 0;
    std::int32_t b = 0;
};

// The key's name as GStreamer's video sinks give it (X keysym names); none for a key without a meaning.
std::optional<MenuEventId> menuEventForKey(std::string_view key);
// None for an event the menus do not use (a key release, another button, a scroll).
std::optional<ControllerEvent> controllerEventFor(GstEvent* navigation);

// Keys that choose tracks, as a player's do: the next audio track, the next subtitle track (or none).
enum class TrackKey { NextAudio, NextSubtitle };
std::optional<TrackKey> trackKeyFor(GstEvent* navigation);

// The commands the navigation commands query lists: what a menu can do, what a title can.
inline constexpr GstNavigationCommand kMenuCommands[] = {GST_NAVIGATION_COMMAND_UP,
                                                         GST_NAVIGATION_COMMAND_DOWN,
                                                         GST_NAVIGATION_COMMAND_LEFT,
                                                         GST_NAVIGATION_COMMAND_RIGHT,
                                                         GST_NAVIGATION_COMMAND_ACTIVATE,
                                                         GST_NAVIGATION_COMMAND_DVD_ROOT_MENU,
                                                         GST_NAVIGATION_COMMAND_DVD_TITLE_MENU};
inline constexpr GstNavigationCommand kTitleCommands[] = {GST_NAVIGATION_COMMAND_DVD_ROOT_MENU,
                                                          GST_NAVIGATION_COMMAND_DVD_TITLE_MENU};

}  // namespace vexo::gst
