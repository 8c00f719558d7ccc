// Tests registered with DISPLAY run on a virtual X display of their own, with a wineserver started on it.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(WineDisplay, WindowsAreShownOnTheVirtualScreen) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);

    HWND window = CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    char caption[16] = {};
    EXPECT_EQ(GetWindowTextA(window, caption, sizeof caption), 5);
    EXPECT_STREQ(caption, "probe");
    EXPECT_TRUE(DestroyWindow(window));
}

}  // namespace
