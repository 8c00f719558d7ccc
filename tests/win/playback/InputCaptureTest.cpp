// The input capture under Xvfb, with players' windows made by the tests: which windows each player's
// classes lead to and what is hooked, keys and pointer turned into events (each once, mapped into the
// picture, nothing while stopped or without a client area), the message window, one owner at a time and
// hooks removed on stop; and in Wine's graph, a viewer's keys and pointer in a player's window driving
// the demultiplexer's menu, the control keys in a title.
#include "PlayerWindows.h"
#include "RestartFixture.h"

#include "container/Trace.h"
#include "demux/InputCapture.h"

namespace vexo::test {
namespace {

// Enough of a video renderer's window for the capture: the drain it is given.
class StubVideoWindow final : public IVideoWindow {
public:
    HWND Drain() const { return m_Drain.load(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IVideoWindow) return E_NOINTERFACE;
        *ppv = static_cast<IVideoWindow*>(this);
        return S_OK;
    }
    // Owned by the test: the counts only keep the protocol.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_Caption(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Caption(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_WindowStyleEx(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowStyleEx(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AutoShow(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AutoShow(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_WindowState(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowState(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BackgroundPalette(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BackgroundPalette(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Visible(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Visible(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Left(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Left(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Width(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Width(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Top(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Top(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Height(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Height(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Owner(OAHWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) override {
        m_Drain = reinterpret_cast<HWND>(drain);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MessageDrain(OAHWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BorderColor(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BorderColor(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMinIdealImageSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxIdealImageSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRestorePosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HideCursor(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsCursorHidden(LONG*) override { return E_NOTIMPL; }

private:
    std::atomic<HWND> m_Drain{nullptr};
};

struct Posted {
    std::int32_t event, a, b;
    friend bool operator==(const Posted&, const Posted&) = default;
};

std::ostream& operator<<(std::ostream& out, const Posted& p) {
    return out << p.event << "(" << p.a << "," << p.b << ")";
}

// A filter as the capture sees it, writing down what is posted to it.
class RecordingTarget final : public CaptureTarget {
public:
    HRESULT videoWindow(IVideoWindow** window) override {
        if (!window) return E_POINTER;
        *window = &m_Window;
        return S_OK;
    }
    void post(MenuEventId event, std::int32_t a, std::int32_t b) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Posted.push_back({toInt(event), a, b});
    }
    void postUnlessStopped(MenuEventId event, std::int32_t a, std::int32_t b) override {
        if (stopped.load()) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Refused.push_back({toInt(event), a, b});
            return;
        }
        post(event, a, b);
    }
    IUnknown* controlObject() override { return nullptr; }

    std::vector<Posted> Take() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return std::exchange(m_Posted, {});
    }
    HWND Drain() const { return m_Window.Drain(); }

    std::atomic<bool> stopped{false};
    // Whether the filter, stopped, did not take an event of that number.
    bool Refused(std::int32_t event) {
        std::lock_guard<std::mutex> lock(m_Lock);
        return std::any_of(m_Refused.begin(), m_Refused.end(), [&](const Posted& p) { return p.event == event; });
    }

private:
    StubVideoWindow m_Window;
    std::mutex m_Lock;
    std::vector<Posted> m_Posted;
    std::vector<Posted> m_Refused;
};

constexpr std::int32_t kVideoWidth = 720, kVideoHeight = 576;

PlayerWindowSpec MediaPlayer() { return {"WMPlayerApp", "Player", "WMPVideoClass", "WMPVideoWindow"}; }

// A capture started for the target, ready once it has searched the players' windows.
std::unique_ptr<InputCapture> StartedCapture(RecordingTarget& target) {
    auto capture = std::make_unique<InputCapture>(target);
    EXPECT_TRUE(capture->StartCapture());
    EXPECT_TRUE(capture->WaitUntilReady(10000));
    capture->SetVideoSize(kVideoWidth, kVideoHeight);
    return capture;
}

TEST(InputCapture, EachPlayersWindowsAreFoundAndHooked) {
    struct Case {
        const char* name;
        std::vector<PlayerWindowSpec> windows;
        // Indexes into windows: the main window, the video window (the child of that window), -1 for none.
        int main, video;
        bool keyHook, pointerHook;
    };
    const PlayerWindowSpec skinHost = {"WMP Skin Host", "", "WMPSkinChild", "WMPVideoWindow"};
    const PlayerWindowSpec otherSkinHost = {"WMP Skin Host", "", "WMPSkinChild", "Skin"};
    const Case cases[] = {
        {"the main window's own video window", {MediaPlayer()}, 0, 0, true, true},
        {"the skin host's video window", {{"WMPlayerApp", "Player", "", ""}, skinHost}, 0, 1, true, true},
        {"a skin host without one", {{"WMPlayerApp", "Player", "", ""}, otherSkinHost}, 0, -1, true, false},
        {"the older player", {{"Media Player 2", "Player", "", ""}}, 0, -1, true, false},
        {"the other player", {{"TPlayF", "PlayF", "", ""}}, -1, 0, true, false},
        {"the other player's class with another caption", {{"TPlayF", "Other", "", ""}}, -1, -1, false, false},
        {"no player", {}, -1, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<PlayerWindow>> windows;
        for (const PlayerWindowSpec& spec : c.windows) windows.push_back(std::make_unique<PlayerWindow>(spec));
        RecordingTarget target;
        const std::unique_ptr<InputCapture> capture = StartedCapture(target);
        const InputCapture::Snapshot s = capture->State();
        EXPECT_TRUE(s.owner);
        EXPECT_TRUE(s.hooksSearched);
        EXPECT_EQ(c.main < 0 ? nullptr : windows[c.main]->Main(), s.mainWindow);
        HWND video = s.messageWindow;
        if (c.video >= 0) video = windows[c.video]->Child() ? windows[c.video]->Child() : windows[c.video]->Main();
        EXPECT_EQ(video, s.videoWindow);
        EXPECT_EQ(c.keyHook, s.keyHook);
        EXPECT_EQ(c.pointerHook, s.pointerHook);
        capture->StopCapture();
        EXPECT_FALSE(capture->State().keyHook);
    }
}

TEST(InputCapture, TheMessageWindowTakesTheDrainedKeyPressesAndIsDestroyedByItsThread) {
    RecordingTarget target;
    std::unique_ptr<InputCapture> capture = StartedCapture(target);
    const HWND window = capture->State().messageWindow;
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, target.Drain());
    EXPECT_EQ(window, FindWindowExA(nullptr, nullptr, "VexoMsgWnd", "Vexo Message Window"));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(static_cast<LONG_PTR>(WS_EX_TOPMOST), GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    PostMessageA(window, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    std::vector<Posted> seen;
    ASSERT_TRUE(WaitUntil([&] {
        for (const Posted& p : target.Take()) seen.push_back(p);
        return seen == std::vector<Posted>{{4, 0, 0}, {5, 0, 0}};
    }));
    capture.reset();
    EXPECT_FALSE(IsWindow(window));
}

TEST(InputCapture, KeyReleasesInThePlayersThreadBecomeEventsOnce) {
    PlayerWindow player(MediaPlayer());
    RecordingTarget target;
    const std::unique_ptr<InputCapture> capture = StartedCapture(target);
    struct Case {
        WPARAM key;
        std::int32_t event;
    };
    const Case cases[] = {{VK_LEFT, 1}, {VK_RIGHT, 2}, {VK_UP, 3}, {VK_DOWN, 4}, {VK_RETURN, 5}, {'M', 7}, {'T', 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Pressing is not enough; the release counts, once, although the thread looks at it twice.
        player.PressKey(c.key);
        EXPECT_TRUE(target.Take().empty());
        player.ReleaseKey(c.key);
        EXPECT_EQ((std::vector<Posted>{{c.event, 0, 0}}), target.Take());
    }
    // Digits without a held key, and other keys, post nothing.
    for (WPARAM key : {WPARAM('5'), WPARAM('X'), WPARAM(VK_SPACE)}) player.ReleaseKey(key);
    EXPECT_TRUE(target.Take().empty());

    // J renames the player's window only with Control and Shift held.
    const std::string caption = player.Caption();
    player.ReleaseKey('J');
    EXPECT_EQ(caption, player.Caption());
    {
        HeldKeys held(player, {VK_CONTROL, VK_SHIFT});
        ASSERT_TRUE(player.Fence());
        player.ReleaseKey('J');
    }
    EXPECT_EQ("Pemra's Media Player", player.Caption());
    EXPECT_TRUE(target.Take().empty());
}

TEST(InputCapture, PointerMovesAndClicksAreMappedIntoThePicture) {
    PlayerWindowSpec spec = MediaPlayer();
    spec.child = {20, 16, 380, 304};  // a client area of 360 × 288, half the picture
    PlayerWindow player(spec);
    RecordingTarget target;
    const std::unique_ptr<InputCapture> capture = StartedCapture(target);
    ASSERT_TRUE(capture->State().pointerHook);
    // The system's input reaches the player's thread after what was posted to it: the events up to and
    // with the one awaited, in order.
    std::vector<Posted> posted;
    const auto until = [&](const Posted& wanted) {
        std::vector<Posted> seen;
        const bool found = WaitUntil([&] {
            for (const Posted& p : target.Take()) seen.push_back(p);
            return std::find(seen.begin(), seen.end(), wanted) != seen.end();
        });
        EXPECT_TRUE(found) << wanted << " not among " << ::testing::PrintToString(seen);
        return seen;
    };
    const auto moveTo = [&](int x, int y) { ASSERT_TRUE(player.MovePointerTo(OnScreen(player.Child(), x, y))); };

    struct Case {
        int x, y;
        Posted expected;
    };
    const Case cases[] = {{101, 50, {8, 202, 100}}, {0, 0, {8, 0, 0}}, {359, 287, {8, 718, 574}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        moveTo(c.x, c.y);
        until(c.expected);
    }
    // A click counts when the button is let go, at the place it is let go.
    moveTo(101, 50);
    until({8, 202, 100});
    player.ClickPointer();
    std::vector<Posted> seen = until({9, 202, 100});
    EXPECT_EQ(1, std::count_if(seen.begin(), seen.end(), [](const Posted& p) { return p.event == 9; }));

    // Nothing while the filter is stopped; nor without a client area to map into (the pointer is then
    // over the main window). A move after them shows they have been seen.
    target.stopped = true;
    moveTo(150, 60);
    player.ClickPointer();
    // The move and the button's release, both refused.
    EXPECT_TRUE(WaitUntil([&] { return target.Refused(8) && target.Refused(9); }));
    target.stopped = false;
    ASSERT_TRUE(SetWindowPos(player.Child(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_TRUE(player.MovePointerTo(OnScreen(player.Main(), 200, 200)));
    ASSERT_TRUE(player.Fence());
    ASSERT_TRUE(SetWindowPos(player.Child(), nullptr, 0, 0, 360, 288, SWP_NOMOVE | SWP_NOZORDER));
    moveTo(10, 10);
    seen = until({8, 20, 20});
    for (const Posted& p : seen) EXPECT_EQ(8, p.event) << p;
    EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), Posted{8, 300, 120}));
}

TEST(InputCapture, ASecondCaptureTakesOverAndAStoppedOneLeavesNoHook) {
    PlayerWindow player(MediaPlayer());
    RecordingTarget first, second;
    const std::unique_ptr<InputCapture> one = StartedCapture(first);
    player.ReleaseKey(VK_DOWN);
    EXPECT_EQ((std::vector<Posted>{{4, 0, 0}}), first.Take());

    const std::unique_ptr<InputCapture> two = StartedCapture(second);
    EXPECT_FALSE(one->State().owner);
    EXPECT_TRUE(two->State().keyHook);
    player.ReleaseKey(VK_UP);
    EXPECT_TRUE(first.Take().empty());
    EXPECT_EQ((std::vector<Posted>{{3, 0, 0}}), second.Take());
    // The one that gave the state up stops without touching it.
    one->StopCapture();
    EXPECT_TRUE(two->State().owner);

    two->StopCapture();
    player.ReleaseKey(VK_LEFT);
    EXPECT_TRUE(first.Take().empty());
    EXPECT_TRUE(second.Take().empty());
}

// Wine's graph with the decoders, Wine's video renderer (made on the player's thread, which pumps its
// window's messages) and a player's window around it.
class CaptureGraph : public DecoderGraph {
protected:
    void TearDown() override {
        DecoderGraph::TearDown();
        player.reset();
    }

    std::unique_ptr<PlayerWindow> player;
};

TEST_F(CaptureGraph, AViewersKeysAndPointerInThePlayersWindowDriveTheMenu) {
    player = std::make_unique<PlayerWindow>(MediaPlayer());
    ComPtr<IBaseFilter> renderer;
    player->Call([&] {
        CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.putVoid());
    });
    ASSERT_TRUE(renderer);
    ComPtr<IVideoWindow> rendererWindow;
    ASSERT_EQ(S_OK, renderer.query(IID_IVideoWindow, rendererWindow.putVoid()));
    // Kept out of the way of the player's window.
    rendererWindow->put_AutoShow(0);

    RestartFile file;
    file.videoWidth = kVideoWidth;
    file.videoHeight = kVideoHeight;
    std::copy_n(std::begin({100, 100, 200, 60}), 4, file.playRect);
    std::copy_n(std::begin({100, 300, 200, 60}), 4, file.chapterRect);
    Build(file.Write("capture"), true, {}, renderer);
    CapturingTraceSink traces;
    const ScopedTraceSink scope(&traces);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(WaitUntil([&] { return demux.object->WaitUntilCaptureReady(0); }, kRestartWaitMs));
    const InputCapture::Snapshot s = demux.object->CaptureState();
    EXPECT_EQ(player->Main(), s.mainWindow);
    EXPECT_EQ(player->Child(), s.videoWindow);
    EXPECT_EQ(kVideoWidth, s.videoWidth);
    EXPECT_EQ(kVideoHeight, s.videoHeight);
    ASSERT_TRUE(s.keyHook && s.pointerHook);

    const MenuDriver& driver = demux.object->Controller().driver();
    ASSERT_EQ(restart_ids::kPlay, driver.currentButtonId());
    // Arrow keys move the highlight.
    player->ReleaseKey(VK_DOWN);
    EXPECT_TRUE(WaitUntil([&] { return driver.currentButtonId() == restart_ids::kChapterButton; }));
    player->ReleaseKey(VK_UP);
    EXPECT_TRUE(WaitUntil([&] { return driver.currentButtonId() == restart_ids::kPlay; }));
    // The pointer over a button highlights it: the client area shows the picture at half its size. A
    // move that finds the queue busy (the looping menu's end) is dropped, as the viewer's next one is not.
    bool highlighted = false;
    for (int move = 0; move < 20 && !highlighted; ++move) {
        ASSERT_TRUE(player->MovePointerTo(OnScreen(player->Child(), 100 + move % 2, 165)));
        highlighted = WaitUntil([&] { return driver.currentButtonId() == restart_ids::kChapterButton; }, 500);
    }
    EXPECT_TRUE(highlighted);
    // Return selects it: its chapter of the title plays, after a restart for the title's format.
    player->ReleaseKey(VK_RETURN);
    ASSERT_TRUE(
        WaitUntil([&] { return !demux.object->Controller().isMenuSegment() && Restarts() == 1; }, kRestartWaitMs));

    // In the title: the chapter key, and the trick play keys.
    {
        HeldKeys held(*player, {'C'});
        ASSERT_TRUE(player->Fence());
        player->ReleaseKey('1');
    }
    EXPECT_TRUE(WaitUntil([&] { return traces.contains("Chapter 1\n"); }));
    player->ReleaseKey(VK_END);
    EXPECT_TRUE(WaitUntil([&] { return demux.object->CaptureState().trickValue == 1; }));
    EXPECT_EQ(1, demux.object->State().trickStep.load());
    // M goes back to the root menu.
    player->ReleaseKey('M');
    EXPECT_TRUE(WaitUntil([&] { return demux.object->Controller().isMenuSegment(); }, kRestartWaitMs));
}

}  // namespace
}  // namespace vexo::test
