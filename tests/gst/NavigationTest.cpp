// Navigation events on vexodemux's video pad, as a video sink sends them, move the menus as
// `vexo navigate` does with the same keys.
#include <gtest/gtest.h>

#include <gst/video/navigation.h>

#include <sstream>

#include "gst/DemuxRun.h"
#include "gst/GstTestFiles.h"

namespace vexo::gsttest {
namespace {

struct Step {
    const char* key;  // as `vexo navigate --keys` names it
    GstEvent* (*event)();
};

int intField(const GstStructure* s, const char* name) {
    int v = 0;
    gst_structure_get_int(s, name, &v);
    return v;
}

TEST(Navigation, KeysAndPointerGiveTheStatesVexoNavigatePrints) {
    const TestFiles& files = testFiles();
    // The main menu's buttons lie 40 pixels apart from (100, 100); the other menu's one at the same place.
    const std::vector<Step> steps = {
        {"down", [] { return gst_navigation_event_new_key_press("Down", GST_NAVIGATION_MODIFIER_NONE); }},
        {"down", [] { return gst_navigation_event_new_key_press("Down", GST_NAVIGATION_MODIFIER_NONE); }},
        {"up", [] { return gst_navigation_event_new_command(GST_NAVIGATION_COMMAND_UP); }},
        {"move:150:190", [] { return gst_navigation_event_new_mouse_move(150, 190, GST_NAVIGATION_MODIFIER_NONE); }},
        // The second button's action highlights the first.
        {"click:150:150",
         [] { return gst_navigation_event_new_mouse_button_press(1, 150, 150, GST_NAVIGATION_MODIFIER_NONE); }},
        {"select", [] { return gst_navigation_event_new_key_press("Return", GST_NAVIGATION_MODIFIER_NONE); }},
        {"titlemenu", [] { return gst_navigation_event_new_key_press("t", GST_NAVIGATION_MODIFIER_NONE); }},
        {"down", [] { return gst_navigation_event_new_key_press("KP_Down", GST_NAVIGATION_MODIFIER_NONE); }},
        {"root", [] { return gst_navigation_event_new_key_press("m", GST_NAVIGATION_MODIFIER_NONE); }},
    };
    std::string keys;
    for (const Step& s : steps) keys += (keys.empty() ? "" : ",") + std::string(s.key);
    const tooltest::ToolResult nav = tooltest::runVexo({"navigate", files.menu, "--keys", keys});
    ASSERT_EQ(nav.status, 0) << nav.err;
    std::vector<nlohmann::json> expected;
    std::stringstream lines(nav.out);
    for (std::string line; std::getline(lines, line);) expected.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(expected.size(), steps.size() + 1);

    // In real time, so that the title a step starts is still playing at the next step.
    DemuxRun run(files.menu, 0, true);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitFor([](const auto& pads) { return pads.count("video") && !pads.at("video").buffers.empty(); }));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].key);
        const std::size_t before = run.elementMessages().size();
        GstPad* video = gst_element_get_static_pad(run.demux(), "video");
        ASSERT_TRUE(video);
        EXPECT_TRUE(gst_pad_send_event(video, steps[i].event()));
        gst_object_unref(video);
        // The state after the pass that dispatched the key: the first one after the key's own event message.
        const GstStructure* state = nullptr;
        ASSERT_TRUE(run.waitForMessages([&](const std::vector<GstStructure*>& messages) {
            bool keySeen = false;
            for (std::size_t m = before; m < messages.size(); ++m) {
                if (gst_structure_has_name(messages[m], "vexo-menu-event") && intField(messages[m], "event") != 6 &&
                    intField(messages[m], "event") != 17)
                    keySeen = true;
                if (keySeen && gst_structure_has_name(messages[m], "vexo-navigation")) {
                    state = messages[m];
                    return true;
                }
            }
            return false;
        }));
        ASSERT_FALSE(run.error()) << *run.error();
        ASSERT_TRUE(state);
        const nlohmann::json& want = expected[i + 1];
        EXPECT_EQ(intField(state, "state"), want["state"].get<int>());
        EXPECT_EQ(intField(state, "menu"), want["menu"].get<int>());
        EXPECT_EQ(intField(state, "button"), want["button"].get<int>());
        EXPECT_EQ(intField(state, "title"), want["title"].get<int>());
    }
}

}  // namespace
}  // namespace vexo::gsttest
