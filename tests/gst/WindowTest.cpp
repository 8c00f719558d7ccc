// The demo in a player's window, as a viewer sees it: playbin with ximagesink on the X display (the
// test runs under xvfb-run), keys pressed in the window with xdotool. The starting menu shows its
// decoded background with the highlight; Down moves the highlight to the second button; Up and Return
// start the title, whose decoded pictures show; s turns its subtitles on, which dvdspu draws. The
// pictures the checks passed on go to build/demo/gst-menu.png and gst-title.png.
#include <gtest/gtest.h>

#include <gst/app/gstappsink.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tools/DemoSample.h"
#include "tools/ToolRunner.h"

namespace vexo::gsttest {
namespace {

const bool initialised = [] {
    gst_init(nullptr, nullptr);
    return true;
}();

struct Screen {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    [[nodiscard]] std::array<int, 3> at(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

std::optional<Screen> grabScreen() {
    GstElement* pipeline = gst_parse_launch(
        "ximagesrc num-buffers=1 use-damage=false ! videoconvert ! video/x-raw,format=RGB ! appsink name=out", nullptr);
    if (!pipeline) return std::nullopt;
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 5 * GST_SECOND);
    std::optional<Screen> screen;
    if (sample) {
        const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        Screen shot;
        gst_structure_get_int(s, "width", &shot.width);
        gst_structure_get_int(s, "height", &shot.height);
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // Rows of RGB are padded to four bytes.
            const std::size_t stride = (static_cast<std::size_t>(shot.width) * 3 + 3) & ~std::size_t{3};
            for (int y = 0; y < shot.height && (y + 1) * stride <= map.size; ++y)
                shot.rgb.insert(shot.rgb.end(), map.data + y * stride, map.data + y * stride + shot.width * 3);
            gst_buffer_unmap(buffer, &map);
            if (shot.rgb.size() == static_cast<std::size_t>(shot.width) * shot.height * 3) screen = std::move(shot);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    return screen;
}

bool savePng(const Screen& screen, const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(screen.width);
    image.height = static_cast<png_uint_32>(screen.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, screen.rgb.data(), 0, nullptr) != 0;
}

bool near(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 40) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

bool anyIn(const Screen& s, int x0, int y0, int x1, int y1, const std::function<bool(std::array<int, 3>)>& is) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (is(s.at(x, y))) return true;
    return false;
}

bool yellow(std::array<int, 3> c) { return c[0] > 170 && c[1] > 150 && c[2] < 110; }

// The menu's decoded background (its colour) with the highlight on the second button only.
bool menuWithSecondButtonLit(const Screen& s) {
    return near(s.at(650, 300), {24, 40, 96}) && anyIn(s, 350, 256, 370, 266, yellow) &&
           !anyIn(s, 350, 196, 370, 206, yellow);
}

// The title's decoded colour bars, and a subtitle's opaque box (dark, with white text) where bars were.
bool titleWithSubtitle(const Screen& s) {
    if (!near(s.at(48, 200), {192, 192, 192}) || !near(s.at(668, 200), {0, 0, 192}) ||
        !near(s.at(356, 200), {0, 192, 0}))
        return false;
    int boxed = 0, total = 0;
    for (int y = 418; y <= 437; ++y)
        for (int x = 340; x <= 380; ++x, ++total) {
            const auto c = s.at(x, y);
            if (near(c, {16, 16, 16}, 30) || near(c, {255, 255, 255}, 30)) ++boxed;
        }
    return boxed * 10 >= total * 9;
}

// Grabs the screen until the picture is as asked or the bound passes.
std::optional<Screen> waitForScreen(const std::function<bool(const Screen&)>& is, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::optional<Screen> last;
    while (std::chrono::steady_clock::now() < deadline) {
        last = grabScreen();
        if (last && is(*last)) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// Waits for the demuxer to say on the bus that a subtitle track is among the selected streams.
bool subtitleSelected(GstElement* player, std::chrono::seconds bound) {
    GstBus* bus = gst_element_get_bus(player);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool selected = false;
    while (!selected && std::chrono::steady_clock::now() < deadline) {
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 100 * GST_MSECOND, GST_MESSAGE_STREAMS_SELECTED);
        if (!message) continue;
        for (guint i = 0; i < gst_message_streams_selected_get_size(message); ++i) {
            GstStream* stream = gst_message_streams_selected_get_stream(message, i);
            if (stream && gst_stream_get_stream_type(stream) == GST_STREAM_TYPE_TEXT) selected = true;
            if (stream) gst_object_unref(stream);
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return selected;
}

void key(const std::string& window, const char* name) {
    const std::string command = "xdotool key --window " + window + " " + name + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Window, MenuHighlightMovesAndTheTitlePlaysWithItsSubtitles) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run";
    tooltest::TempDir dir;
    const tooltest::DemoFile demo = tooltest::authorDemo(dir, {}, tooltest::DemoMedia::Real);
    GstElement* player = gst_element_factory_make("playbin", nullptr);
    ASSERT_TRUE(player);
    const std::string uri = "file://" + std::filesystem::absolute(demo.path).string();
    g_object_set(player, "uri", uri.c_str(), "video-sink", gst_element_factory_make("ximagesink", nullptr),
                 "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    ASSERT_NE(gst_element_set_state(player, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    const tooltest::ToolResult found = [] {
        tooltest::ToolResult r;
        FILE* p = popen("timeout 30 xdotool search --sync --name gst_window_tests 2>/dev/null | head -1", "r");
        char line[64] = {};
        if (p && std::fgets(line, sizeof line, p)) r.out = line;
        if (p) r.status = pclose(p);
        return r;
    }();
    std::string window = found.out;
    while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
    ASSERT_FALSE(window.empty()) << "no player window";

    // The starting menu with its highlight first, then the second button's.
    ASSERT_TRUE(waitForScreen(
        [](const Screen& s) {
            return near(s.at(650, 300), {24, 40, 96}) && anyIn(s, 350, 196, 370, 206, yellow);
        },
        std::chrono::seconds(20)))
        << "the starting menu with the first button's highlight did not show";
    key(window, "Down");
    const auto menu = waitForScreen(menuWithSecondButtonLit, std::chrono::seconds(10));
    ASSERT_TRUE(menu) << "the highlight did not move to the second button";

    key(window, "Up");
    ASSERT_TRUE(
        waitForScreen([](const Screen& s) { return anyIn(s, 350, 196, 370, 206, yellow); }, std::chrono::seconds(10)));
    key(window, "Return");
    ASSERT_TRUE(waitForScreen(
        [](const Screen& s) {
            return near(s.at(668, 200), {0, 0, 192});
        },
        std::chrono::seconds(20)))
        << "the title did not start";
    // Only what the key asked for is waited on: the bus drops what came before.
    GstBus* bus = gst_element_get_bus(player);
    gst_bus_set_flushing(bus, TRUE);
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);
    key(window, "s");
    ASSERT_TRUE(subtitleSelected(player, std::chrono::seconds(20))) << "the s key selected no subtitle track";
    // The title again from its start, so that its subtitles lie ahead however long the switch took on a
    // busy machine (the title is ten seconds long, its subtitles end at nine).
    ASSERT_TRUE(gst_element_seek_simple(player, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0));
    const auto title = waitForScreen(titleWithSubtitle, std::chrono::seconds(20));
    ASSERT_TRUE(title) << "the title's pictures with a subtitle did not show";

    const std::filesystem::path out = std::filesystem::path(VEXO_DEMO_DIR);
    std::filesystem::create_directories(out);
    EXPECT_TRUE(savePng(*menu, (out / "gst-menu.png").string()));
    EXPECT_TRUE(savePng(*title, (out / "gst-title.png").string()));
    gst_element_set_state(player, GST_STATE_NULL);
    gst_object_unref(player);
}

}  // namespace
}  // namespace vexo::gsttest
