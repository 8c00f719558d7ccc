// Players' windows for the input capture's tests: real top-level windows of the classes the capture looks
// for, each made on a thread of its own that pumps messages as a player's user-interface thread does (a
// peek that leaves the message in the queue, then GetMessage), with a child video window. Keys arrive in
// the thread's queue as a window's input does; the pointer and the keys' held state come from the
// system's input (SendInput), so that the hooks see them as they would see a viewer's. Needs a display.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vexo::test {

// The pointer's input, as the system's input. Send it from the thread of the window under the pointer
// (PlayerWindow does): see PlayerWindow::MovePointerTo.
inline void SendPointerMove(POINT screen) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // The smallest normalised position that maps back onto the pixel.
    input.mi.dx = static_cast<LONG>((static_cast<long long>(screen.x) * 65536 + w - 1) / w);
    input.mi.dy = static_cast<LONG>((static_cast<long long>(screen.y) * 65536 + h - 1) / h);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
}

inline void SendPointerClick() {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

struct PlayerWindowSpec {
    std::string className;
    std::string caption;
    // No child when empty.
    std::string childClass;
    std::string childCaption;
    // The top-level window on the screen and the child in its client area.
    RECT frame = {100, 100, 500, 420};
    RECT child = {20, 16, 380, 304};
};

class PlayerWindow {
public:
    explicit PlayerWindow(PlayerWindowSpec spec)
        : m_Spec(std::move(spec)),
          m_Ready(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_Fenced(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        m_Thread = std::thread([this] { Run(); });
        WaitForSingleObject(m_Ready, 10000);
    }
    ~PlayerWindow() {
        if (m_Main) PostMessageA(m_Main, WM_CLOSE, 0, 0);
        if (m_Thread.joinable()) m_Thread.join();
        CloseHandle(m_Ready);
        CloseHandle(m_Fenced);
    }
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    HWND Main() const { return m_Main; }
    HWND Child() const { return m_Child; }
    DWORD ThreadId() const { return m_ThreadId; }

    // A key released (or pressed) in the window, as the window's input reaches its thread; returns once
    // the thread has taken the message from its queue, so that the hooks have seen it.
    void ReleaseKey(WPARAM key) { Deliver(WM_KEYUP, key, 0xC0000001); }
    void PressKey(WPARAM key) { Deliver(WM_KEYDOWN, key, 0x00000001); }
    // Returns once the thread has taken everything queued before from its queue.
    bool Fence() {
        PostMessageA(m_Main, kFence, 0, 0);
        return WaitForSingleObject(m_Fenced, 10000) == WAIT_OBJECT_0;
    }
    // Runs the call on the window's thread (which has COM) and returns once it has run: objects whose
    // windows need a pumping thread are made there.
    void Call(const std::function<void()>& call) {
        auto* copy = new std::function<void()>(call);
        PostMessageA(m_Main, kCall, 0, reinterpret_cast<LPARAM>(copy));
        EXPECT_TRUE(Fence());
    }
    // Moves the pointer to a point on the screen; true once the system has it there. The input is sent
    // from the window's own thread: Wine's display driver makes the display's pointer follow, and the
    // display reports that move back, later, to the thread whose window is under the pointer, as input.
    // Only the thread that sent the move knows the report for its own echo and drops it; sent from another
    // thread, the late echo of a move before would take the pointer back to where that move went.
    bool MovePointerTo(POINT screen) {
        Call([&] { SendPointerMove(screen); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            POINT now = {};
            if (GetCursorPos(&now) && now.x == screen.x && now.y == screen.y) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The left button pressed and let go where the pointer is, sent from the window's thread (as above).
    void ClickPointer() {
        Call([] { SendPointerClick(); });
    }
    // The window's caption as the system has it.
    std::string Caption() const {
        char text[64] = {};
        GetWindowTextA(m_Main, text, sizeof(text));
        return text;
    }

private:
    static constexpr UINT kFence = WM_APP + 0x7F;
    static constexpr UINT kCall = WM_APP + 0x7E;

    void Deliver(UINT message, WPARAM key, LPARAM flags) {
        PostMessageA(m_Main, message, key, flags);
        EXPECT_TRUE(Fence());
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY && !GetParent(window)) PostQuitMessage(0);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    static void RegisterOnce(const std::string& name) {
        static std::mutex lock;
        static std::set<std::string> registered;
        std::lock_guard<std::mutex> guard(lock);
        if (name.empty() || !registered.insert(name).second) return;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        wc.lpszClassName = name.c_str();
        RegisterClassA(&wc);
    }

    void Run() {
        const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        m_ThreadId = GetCurrentThreadId();
        RegisterOnce(m_Spec.className);
        RegisterOnce(m_Spec.childClass);
        const RECT& f = m_Spec.frame;
        m_Main = CreateWindowExA(WS_EX_TOPMOST, m_Spec.className.c_str(), m_Spec.caption.c_str(), WS_POPUP | WS_VISIBLE,
                                 f.left, f.top, f.right - f.left, f.bottom - f.top, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        if (m_Main && !m_Spec.childClass.empty()) {
            const RECT& c = m_Spec.child;
            m_Child = CreateWindowExA(0, m_Spec.childClass.c_str(), m_Spec.childCaption.c_str(), WS_CHILD | WS_VISIBLE,
                                      c.left, c.top, c.right - c.left, c.bottom - c.top, m_Main, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        }
        SetEvent(m_Ready);
        if (!m_Main) {
            if (SUCCEEDED(hrCom)) CoUninitialize();
            return;
        }
        MSG msg;
        for (;;) {
            // A player's loop looks before it takes: the key hook sees each message twice.
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
            if (msg.message == kFence) {
                SetEvent(m_Fenced);
                continue;
            }
            if (msg.message == kCall) {
                std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(msg.lParam));
                (*call)();
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (SUCCEEDED(hrCom)) CoUninitialize();
    }

    const PlayerWindowSpec m_Spec;
    const HANDLE m_Ready;
    const HANDLE m_Fenced;
    std::thread m_Thread;
    HWND m_Main = nullptr;
    HWND m_Child = nullptr;
    DWORD m_ThreadId = 0;
};

// The keys' held state and the pointer, through the system's input.
inline void SendKey(WORD key, bool down) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(input));
}

// Holds keys down for as long as it lives, and returns once the player's thread sees them held (and, at
// its end, released). Wine answers GetAsyncKeyState from a copy of the key state that each thread keeps
// for a few tens of milliseconds: a thread that asked just before the keys went down still sees them up
// for a moment, so seeing them down on this thread is not enough.
class HeldKeys {
public:
    HeldKeys(PlayerWindow& player, std::initializer_list<WORD> keys) : m_Player(player), m_Keys(keys) {
        for (WORD k : m_Keys) SendKey(k, true);
        WaitUntilSeen(true);
    }
    ~HeldKeys() {
        for (WORD k : m_Keys) SendKey(k, false);
        WaitUntilSeen(false);
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    bool Seen(bool down) const {
        bool seen = true;
        m_Player.Call([&] {
            for (WORD k : m_Keys)
                if (((static_cast<unsigned short>(GetAsyncKeyState(k)) & 0x8000u) != 0) != down) seen = false;
        });
        return seen;
    }
    void WaitUntilSeen(bool down) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Seen(down) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    PlayerWindow& m_Player;
    std::vector<WORD> m_Keys;
};

// A point of the window's client area on the screen.
inline POINT OnScreen(HWND window, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    return p;
}

}  // namespace vexo::test
