/*
 * Turns a GStreamer navigation event into a menu event, with pointer coordinates where there are
 * any, or into a track key. Both entry points look at the event's type first, parse it with the
 * matching GStreamer call, then look the result up, and give none as soon as one of these steps
 * fails. Nothing is kept between calls, and the event stays the caller's.
 */
#include "gst/Navigation.h"

#include <cmath>
#include <limits>

namespace vexo::gst {

namespace {

struct KeyName {
    std::string_view name;
    MenuEventId event;
};
// Names are compared exactly, case included: "m" opens the root menu, "M" has no entry. "a" and
// "s" are left out because trackKeyFor reads them; a key listed in both places would have two
// meanings.
constexpr KeyName kKeys[] = {
    {"Up", MenuEventId::UpArrow},        {"Down", MenuEventId::DownArrow},      {"Left", MenuEventId::LeftArrow},
    {"Right", MenuEventId::RightArrow},  {"Return", MenuEventId::Return},       {"KP_Enter", MenuEventId::Return},
    {"space", MenuEventId::Return},      {"m", MenuEventId::RootMenu},          {"Menu", MenuEventId::RootMenu},
    {"t", MenuEventId::TitleMenu},       {"KP_Up", MenuEventId::UpArrow},       {"KP_Down", MenuEventId::DownArrow},
    {"KP_Left", MenuEventId::LeftArrow}, {"KP_Right", MenuEventId::RightArrow},
};

std::optional<MenuEventId> menuEventForCommand(GstNavigationCommand command) {
    switch (command) {
    case GST_NAVIGATION_COMMAND_UP: return MenuEventId::UpArrow;
    case GST_NAVIGATION_COMMAND_DOWN: return MenuEventId::DownArrow;
    case GST_NAVIGATION_COMMAND_LEFT: return MenuEventId::LeftArrow;
    case GST_NAVIGATION_COMMAND_RIGHT: return MenuEventId::RightArrow;
    case GST_NAVIGATION_COMMAND_ACTIVATE: return MenuEventId::Return;
    case GST_NAVIGATION_COMMAND_DVD_MENU:
    case GST_NAVIGATION_COMMAND_DVD_ROOT_MENU: return MenuEventId::RootMenu;
    case GST_NAVIGATION_COMMAND_DVD_TITLE_MENU: return MenuEventId::TitleMenu;
    default: return std::nullopt;
    }
}

// A coordinate in the video's pixels; one outside the 32-bit range (or not a number) is none.
std::optional<std::int32_t> pixel(double value) {
    // The range test has to come before the cast, since casting a double that does not fit an
    // int32 is undefined behaviour. The cast cuts toward zero: 12.9 becomes 12 and -0.5 becomes 0.
    if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<ControllerEvent> pointerEvent(MenuEventId id, double x, double y) {
    const auto px = pixel(x);
    const auto py = pixel(y);
    // One bad coordinate drops the whole event, so a click is not placed at a made-up 0.
    if (!px || !py) return std::nullopt;
    return ControllerEvent{id, *px, *py};
}

}  // namespace

std::optional<MenuEventId> menuEventForKey(std::string_view key) {
    for (const KeyName& k : kKeys)
        if (k.name == key) return k.event;
    return std::nullopt;
}

std::optional<TrackKey> trackKeyFor(GstEvent* navigation) {
    const gchar* key = nullptr;
    if (gst_navigation_event_get_type(navigation) != GST_NAVIGATION_EVENT_KEY_PRESS ||
        !gst_navigation_event_parse_key_event(navigation, &key) || !key)
        return std::nullopt;
    // The view points into the event's own string, so it must not outlive the event.
    const std::string_view name(key);
    if (name == "a") return TrackKey::NextAudio;
    if (name == "s") return TrackKey::NextSubtitle;
    return std::nullopt;
}

std::optional<ControllerEvent> controllerEventFor(GstEvent* navigation) {
    double x = 0, y = 0;
    switch (gst_navigation_event_get_type(navigation)) {
    case GST_NAVIGATION_EVENT_KEY_PRESS: {
        const gchar* key = nullptr;
        if (!gst_navigation_event_parse_key_event(navigation, &key) || !key) return std::nullopt;
        // A key carries no position, so a and b keep their default 0.
        if (const auto id = menuEventForKey(key)) return ControllerEvent{*id};
        return std::nullopt;
    }
    case GST_NAVIGATION_EVENT_MOUSE_MOVE:
        if (!gst_navigation_event_parse_mouse_move_event(navigation, &x, &y)) return std::nullopt;
        return pointerEvent(MenuEventId::MouseMove, x, y);
    case GST_NAVIGATION_EVENT_MOUSE_BUTTON_PRESS: {
        gint button = 0;
        // Button 1 is the left one. The button is compared only after the parse has succeeded and
        // filled it in.
        if (!gst_navigation_event_parse_mouse_button_event(navigation, &button, &x, &y) || button != 1)
            return std::nullopt;
        return pointerEvent(MenuEventId::LeftClick, x, y);
    }
    case GST_NAVIGATION_EVENT_COMMAND: {
        GstNavigationCommand command = GST_NAVIGATION_COMMAND_INVALID;
        if (!gst_navigation_event_parse_command(navigation, &command)) return std::nullopt;
        if (const auto id = menuEventForCommand(command)) return ControllerEvent{*id};
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

}  // namespace vexo::gst
