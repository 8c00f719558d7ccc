// The player's window of --window: a top-level window of the class a media player's main window has
// ("WMPlayerApp") with a child video window captioned "WMPVideoWindow", so that the demultiplexer's
// input capture finds and hooks them as it would a player's. It lives on a thread of its own, which pumps
// its messages as a player's user-interface thread does. Its video area has the picture's size and shows
// what the renderers receive: the subtitle decoder's pictures (a menu's button highlights) where they
// belong and the video frame's number; a platform video renderer may take the area over.
#pragma once

#include "RecordedEvent.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexo::play {

class PlayerWindow {
public:
    PlayerWindow(std::int32_t width, std::int32_t height);
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // An empty text once the window is on the screen.
    std::string Open();
    HWND Main() const { return m_Main; }
    HWND Video() const { return m_Video; }
    // Until the viewer closes the window; false when the time runs out first.
    bool WaitUntilClosed(DWORD timeoutMs);

    // Runs the call on the window's thread (which has COM): for objects whose windows that thread serves.
    void Call(const std::function<void()>& call);

    // What a renderer received, for the window to show.
    void Show(const std::string& renderer, const RecordedEvent& event);

    // The viewer's input through the window: a key pressed and released as keyboard input reaches the
    // window's thread; the pointer moved to a point of the picture (and clicked) through the system's input.
    void Key(WPARAM key);
    HRESULT Pointer(std::int32_t x, std::int32_t y, bool click);

    // The window as it shows on the screen, as a PNG file; an empty text when written.
    std::string Screenshot(const std::wstring& path);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run();
    void Paint(HWND window);
    // Returns once the thread has taken everything queued before.
    bool Fence();

    const std::int32_t m_Width;
    const std::int32_t m_Height;
    const HANDLE m_Ready;
    const HANDLE m_Fenced;
    const HANDLE m_Closed;
    std::thread m_Thread;
    HWND m_Main = nullptr;
    HWND m_Video = nullptr;

    // Guards what the window shows; a leaf lock (a renderer's listener holds its own lock while it calls).
    std::mutex m_ShownLock;
    std::vector<BYTE> m_Subtitle;  // the latest subtitle picture's sample
    long long m_Frame = -1;        // the latest video frame's number
};

}  // namespace vexo::play
